// The shader-cache warmer: the helper fills an empty driver cache from the
// build's data.pak without touching the show's log, and the host's start and
// stop leave no process behind (or start none when the cache is off).
#include "host/cache_warmer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    fs::path dir = fs::path(base != nullptr ? base : "/tmp") / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::size_t filesUnder(const fs::path& dir)
{
    std::size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

TEST(CacheWarmer, FillsAnEmptyShaderCacheAndWritesNoLog)
{
    const fs::path cache = scratch("warm-cache");
    const fs::path state = scratch("warm-state");
    ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");

    startCacheWarmer(M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmer(), 0);
    EXPECT_GT(filesUnder(cache), 0u) << "nothing was cached";
    EXPECT_FALSE(fs::exists(state / "m3917" / "m3917.log")) << "the helper wrote to the show's log";
    EXPECT_EQ(waitForCacheWarmer(), -1) << "nothing is left to wait for";
    fs::remove_all(cache);
    fs::remove_all(state);
}

TEST(CacheWarmer, StopEndsAHelperStillAtWork)
{
    const fs::path cache = scratch("warm-stop");
    ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    startCacheWarmer(M3917_WARM_CACHE_PROGRAM);
    stopCacheWarmer();
    EXPECT_EQ(waitForCacheWarmer(), -1);
    // Reaped: this process has no child left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    fs::remove_all(cache);
}

TEST(CacheWarmer, NothingStartsWhenTheCacheIsOffOrTheHelperMissing)
{
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    startCacheWarmer(M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmer(), -1);
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    startCacheWarmer("/nonexistent/m3917-warm-cache");
    EXPECT_EQ(waitForCacheWarmer(), -1);
}

} // namespace
