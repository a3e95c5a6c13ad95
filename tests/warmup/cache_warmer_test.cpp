// The shader-cache helpers on real Mesa, from the build's data.pak: after the
// dialog's helpers, or the Play helpers and the show's own start-up, have
// filled an empty driver cache, a fresh start's full warm-up finds every pass
// there and files no pass anew (a pass the helpers compiled under a key no
// start looks up, or left out, would be compiled and filed again). Neither
// writes the show's log; stopping leaves no process behind; nothing starts
// with the cache off or the helper missing; the helper refuses a command line
// it does not understand.
#include "warmup/cache_warmer.h"
#include "cache_files.h"

#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "host/show_startup.h"
#include "warmup/warm_up_plan.h"
#include "setup/display_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using warmuptest::filesUnder;
using warmuptest::kSmallestPassCode;
using warmuptest::passCodeFilesUnder;
using warmuptest::scratch;

// Like most screens: no side, half or three-quarter side a power of two.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

fs::path helperOutput()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    return fs::path(base != nullptr ? base : "/tmp") / ("warm-helper-" + std::to_string(::getpid()) + ".txt");
}

std::string lastHelperOutput()
{
    std::ifstream in(helperOutput());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the helper with `args` and waits: its exit status, -1 when it did not
// exit normally.
int runHelper(const std::vector<std::string>& args)
{
    std::vector<std::string> all{M3917_WARM_CACHE_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // What it says is kept for the failure message.
    posix_spawn_file_actions_addopen(&actions, 2, helperOutput().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh start's full warm-up in a helper of its own (the show's start
// looks up the same passes), and the passes it filed that were not there
// before.
std::set<std::string> filedByAFullWarmUp(const fs::path& cache)
{
    const std::set<std::string> before = filesUnder(cache);
    EXPECT_FALSE(before.empty()) << "nothing was cached";
    EXPECT_EQ(runHelper({"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data", M3917_DATA_PAK,
                         "--wave", formatWave(WarmUpShare{})}),
              0)
        << lastHelperOutput();
    std::set<std::string> added;
    for (const std::string& file : filesUnder(cache)) {
        if (before.count(file) == 0 && fs::file_size(cache / file) >= kSmallestPassCode)
            added.insert(file + " (" + std::to_string(fs::file_size(cache / file)) + " bytes)");
    }
    return added;
}

class CacheWarmer : public testing::Test {
protected:
    void SetUp() override
    {
        cache_ = scratch("warm-cache");
        state_ = scratch("warm-state");
        ::setenv("MESA_SHADER_CACHE_DIR", cache_.c_str(), 1);
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        target_.width = kWidth;
        target_.height = kHeight;
        target_.data = M3917_DATA_PAK;
    }
    void TearDown() override
    {
        stopCacheWarmers();
        fs::remove_all(cache_);
        fs::remove_all(state_);
    }
    bool showLogWritten() const { return fs::exists(state_ / "m3917" / "m3917.log"); }

    fs::path cache_;
    fs::path state_;
    WarmUpTarget target_;
};

TEST_F(CacheWarmer, TheDialogsHelpersLeaveAFreshStartNothingToCompile)
{
    startCacheWarmers(target_, M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmers(), 0);
    EXPECT_EQ(filedByAFullWarmUp(cache_), std::set<std::string>{}) << "the helpers left passes to compile";
    EXPECT_FALSE(showLogWritten()) << "a helper wrote to the show's log";
    // They finished for a window of the same kind: Play starts none.
    EXPECT_EQ(startPlayWarmers(target_, 3, M3917_WARM_CACHE_PROGRAM), 0);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "nothing is left to wait for";
}

TEST_F(CacheWarmer, PlayHelpersAndTheShowsStartLeaveAFreshStartNothingToCompile)
{
    // Two helpers: the show keeps whole programs and later passes for itself.
    ASSERT_EQ(startPlayWarmers(target_, 2, M3917_WARM_CACHE_PROGRAM), 2);
    static DisplaySettings settings([](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight), 32, 60};
        return true;
    });
    installDisplaySettings(&settings);
    lumarack::setArchiveOverride(M3917_DATA_PAK);
    lumarack::enableDrivenMode();
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    startShow(settings);
    shutDownShow(0);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "the show's warm-up did not wait for its helpers";
    EXPECT_EQ(filedByAFullWarmUp(cache_), std::set<std::string>{}) << "passes were left to compile";

    // The show stamped the cache: the next start for a like window (a
    // different size, no side a power of two) starts no helper, at the
    // dialog or at Play ...
    WarmUpTarget like = target_;
    like.width = 1920;
    like.height = 1080;
    startCacheWarmers(like, M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "the dialog started helpers for a warm cache";
    EXPECT_EQ(startPlayWarmers(like, 2, M3917_WARM_CACHE_PROGRAM), 0) << "Play started helpers for a warm cache";
    // ... but one for another kind of window does, and so does any start
    // once the driver's cache is cleared.
    WarmUpTarget other = target_;
    other.lowRes = true;
    EXPECT_EQ(startPlayWarmers(other, 2, M3917_WARM_CACHE_PROGRAM), 2);
    stopCacheWarmers();
    fs::remove_all(cache_);
    fs::create_directories(cache_);
    // Mesa makes its index anew when the first program asks for the cache.
    EXPECT_EQ(runHelper({"--size", "64x48", "--data", M3917_DATA_PAK, "--wave", "c"}), 0);
    EXPECT_EQ(startPlayWarmers(target_, 2, M3917_WARM_CACHE_PROGRAM), 2) << "a cleared cache counted as warm";
    stopCacheWarmers();
}

// One helper, as on two cores: the show draws a wave of its own while the
// helper works (making its programs anew after it, should a program of its
// wave have passes elsewhere), then looks the helper's passes up.
// Everything either filed is what a fresh start looks up.
TEST_F(CacheWarmer, OneHelperAndTheShowsOwnWaveLeaveAFreshStartNothingToCompile)
{
    const WarmUpPlan plan = planWarmUp(showWarmUpPasses(), 1, true);
    ASSERT_NE(plan.showFirst.states, 0u) << "the plan no longer has the show draw a wave of its own";
    ASSERT_EQ(startPlayWarmers(target_, 1, M3917_WARM_CACHE_PROGRAM), 1);
    static DisplaySettings settings([](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight), 32, 60};
        return true;
    });
    installDisplaySettings(&settings);
    lumarack::setArchiveOverride(M3917_DATA_PAK);
    lumarack::enableDrivenMode();
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    startShow(settings);
    shutDownShow(0);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "the show's warm-up did not wait for its helper";
    EXPECT_EQ(filedByAFullWarmUp(cache_), std::set<std::string>{}) << "passes were left to compile";
    // Each pass compiled once between them, as one process compiling the
    // whole warm-up once files it: a show that looked the helper's passes up
    // with a program it had compiled would compile them again, under keys
    // nobody looks up.
    const std::size_t filed = passCodeFilesUnder(cache_).size();
    const fs::path alone = scratch("warm-cache-alone");
    ::setenv("MESA_SHADER_CACHE_DIR", alone.c_str(), 1);
    EXPECT_EQ(runHelper({"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data", M3917_DATA_PAK,
                         "--wave", formatWave(WarmUpShare{})}),
              0)
        << lastHelperOutput();
    ::setenv("MESA_SHADER_CACHE_DIR", cache_.c_str(), 1);
    EXPECT_EQ(filed, passCodeFilesUnder(alone).size()) << "the show compiled passes its helper had filed";
    fs::remove_all(alone);
}

TEST_F(CacheWarmer, StopEndsHelpersStillAtWork)
{
    startCacheWarmers(target_, M3917_WARM_CACHE_PROGRAM);
    stopCacheWarmers();
    EXPECT_EQ(waitForCacheWarmers(), -1);
    // Reaped: this process has no child left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(CacheWarmer, NothingStartsWhenTheCacheIsOffOrTheHelperMissing)
{
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    startCacheWarmers(target_, M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmers(), -1);
    EXPECT_EQ(startPlayWarmers(target_, 3, M3917_WARM_CACHE_PROGRAM), 0);
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    startCacheWarmers(target_, "/nonexistent/m3917-warm-cache");
    EXPECT_EQ(waitForCacheWarmers(), -1);
    EXPECT_EQ(startPlayWarmers(target_, 3, "/nonexistent/m3917-warm-cache"), 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// A cache the driver cannot write (here: its place lies under a regular
// file, which holds for root too) would only cost the helpers' memory: none
// starts, and the cache is switched off for the run.
TEST_F(CacheWarmer, NothingStartsWhenTheCacheCannotBeWritten)
{
    std::ofstream(cache_ / "plain") << "a file, not a directory";
    ::setenv("MESA_SHADER_CACHE_DIR", (cache_ / "plain" / "below").c_str(), 1);
    startCacheWarmers(target_, M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "the dialog started helpers for a cache that cannot be written";
    EXPECT_EQ(startPlayWarmers(target_, 2, M3917_WARM_CACHE_PROGRAM), 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    ASSERT_NE(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
}

// The setting caps the default count at the dialog and at Play, and an
// explicit count (the benchmarks') is left as asked.
TEST_F(CacheWarmer, TheSettingCapsHowManyHelpersAStartRuns)
{
    const char* outside = std::getenv("M3917_WARM_HELPERS");
    const std::string kept = outside != nullptr ? outside : "";
    ::setenv("M3917_WARM_HELPERS", "0", 1);
    startCacheWarmers(target_, M3917_WARM_CACHE_PROGRAM);
    EXPECT_EQ(waitForCacheWarmers(), -1) << "the dialog started helpers with the setting at 0";
    EXPECT_EQ(startPlayWarmers(target_, -1, M3917_WARM_CACHE_PROGRAM), 0);
    EXPECT_EQ(startPlayWarmers(target_, 1, M3917_WARM_CACHE_PROGRAM), 1);
    stopCacheWarmers();
    if (usableProcessors() >= 4) {
        ::setenv("M3917_WARM_HELPERS", "2", 1);
        EXPECT_EQ(startPlayWarmers(target_, -1, M3917_WARM_CACHE_PROGRAM), 2);
        stopCacheWarmers();
    }
    if (outside != nullptr)
        ::setenv("M3917_WARM_HELPERS", kept.c_str(), 1);
    else
        ::unsetenv("M3917_WARM_HELPERS");
}

TEST_F(CacheWarmer, TheHelperRefusesACommandLineItDoesNotUnderstand)
{
    const std::vector<std::vector<std::string>> bad{
        {"--wave", "1,1"},       {"--wave"},       {"--size", "0x360"}, {"--size", "640"},
        {"--size", "640x360x2"}, {"--frobnicate"}, {"640x360"},
    };
    for (const auto& args : bad)
        EXPECT_EQ(runHelper(args), 2) << args.front() << (args.size() > 1 ? " " + args.back() : std::string());
    EXPECT_TRUE(filesUnder(cache_).empty()) << "a refused helper went on to draw";
}

} // namespace
