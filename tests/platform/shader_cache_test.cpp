// The GL driver's shader cache as the programs check it before the driver is
// loaded: where it is for each setting, the pure verdict on what a probe
// found, and the whole check on real directories: one that can be written,
// one that cannot be made (under a regular file, which holds for root too),
// and a full file system (a small tmpfs, when this process may mount one).
// A cache that cannot be written is switched off in the environment.
#include "platform/shader_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kSettings[] = {"MESA_SHADER_CACHE_DIR",     "MESA_GLSL_CACHE_DIR",     "XDG_CACHE_HOME",
                                 "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_DISK_CACHE_SINGLE_FILE",
                                 "MESA_DISK_CACHE_DATABASE"};

// Each test starts with none of the driver's settings and leaves them as it
// found them.
class ShaderCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kSettings) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        const char* base = std::getenv("M3917_TEST_TMP");
        scratch_ = fs::path(base != nullptr ? base : "/tmp") / ("shader-cache-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override
    {
        if (mounted_)
            ::umount2(mountPoint().c_str(), MNT_DETACH);
        fs::remove_all(scratch_);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    fs::path mountPoint() const { return scratch_ / "small"; }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path scratch_;
    bool mounted_ = false;
};

TEST_F(ShaderCache, IsWhereTheDriverLooksForIt)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> settings;
        std::string expected; // empty: in the home directory
    };
    const std::vector<Case> cases = {
        {{{"MESA_SHADER_CACHE_DIR", "/c/a"}, {"XDG_CACHE_HOME", "/c/x"}}, "/c/a/mesa_shader_cache"},
        {{{"MESA_SHADER_CACHE_DIR", "/c/a/"}}, "/c/a/mesa_shader_cache"},
        {{{"MESA_GLSL_CACHE_DIR", "/c/g"}, {"XDG_CACHE_HOME", "/c/x"}}, "/c/g/mesa_shader_cache"},
        {{{"XDG_CACHE_HOME", "/c/x"}}, "/c/x/mesa_shader_cache"},
        {{{"XDG_CACHE_HOME", "/c/x"}, {"MESA_DISK_CACHE_SINGLE_FILE", "true"}}, "/c/x/mesa_shader_cache_sf"},
        {{{"XDG_CACHE_HOME", "/c/x"}, {"MESA_DISK_CACHE_DATABASE", "1"}}, "/c/x/mesa_shader_cache_db"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        for (const char* name : kSettings)
            ::unsetenv(name);
        for (const auto& [name, value] : c.settings)
            ::setenv(name, value, 1);
        const std::string got = platform::shaderCacheDirectory();
        if (c.expected.empty()) {
            EXPECT_FALSE(got.empty());
            EXPECT_EQ(got.rfind("/.cache/mesa_shader_cache"),
                      got.size() - std::string("/.cache/mesa_shader_cache").size())
                << got;
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST_F(ShaderCache, IsSwitchedOffAsTheDriverReadsTheSetting)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"true", true},   {"TRUE", true}, {"1", true},   {"yes", true}, {"y", true},      {"t", true},
        {"false", false}, {"0", false},   {"no", false}, {"", false},   {"maybe", false},
    };
    for (const auto& [value, off] : cases) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", value, 1);
        EXPECT_EQ(platform::shaderCacheSwitchedOff(), off) << value;
    }
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    EXPECT_FALSE(platform::shaderCacheSwitchedOff());
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    EXPECT_TRUE(platform::shaderCacheSwitchedOff());
}

TEST_F(ShaderCache, TheVerdictNamesWhatStopsTheDriverWriting)
{
    constexpr long long MB = 1LL << 20;
    struct Case {
        platform::ShaderCacheFacts facts;
        std::string expected; // a part of the problem; empty: none
    };
    const std::vector<Case> cases = {
        {{"/c", "", 10 * 1024 * MB, 100000}, ""},
        {{"/c", "", platform::kShaderCacheMinFreeBytes, platform::kShaderCacheMinFreeFiles}, ""},
        {{"/c", "", -1, -1}, ""}, // nothing known beyond the probe
        {{"/c", "cannot create a file there: Read-only file system", 10 * 1024 * MB, 100000},
         "cannot be written in /c: cannot create a file there: Read-only file system"},
        {{"/c", "", 0, 100000}, "0 kB free"},
        {{"/c", "", platform::kShaderCacheMinFreeBytes - 1, 100000}, "kB free, less than the 32 MB"},
        {{"/c", "", 10 * 1024 * MB, 0}, "room for 0 more files"},
        {{"", "", 10 * 1024 * MB, 100000}, "no home directory"},
    };
    for (const Case& c : cases) {
        const std::string problem = platform::shaderCacheProblem(c.facts);
        if (c.expected.empty())
            EXPECT_EQ(problem, "") << c.facts.directory << " " << c.facts.freeBytes << " " << c.facts.freeFiles;
        else
            EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    }
}

TEST_F(ShaderCache, AWritableCacheIsLeftOnWithNoProbeBehind)
{
    ::setenv("MESA_SHADER_CACHE_DIR", (scratch_ / "cache").c_str(), 1);
    std::string why;
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::Usable) << why;
    EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
    const fs::path dir = scratch_ / "cache" / "mesa_shader_cache";
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
}

// A run killed between making its probe and removing it leaves the file
// behind, and a later run can be given the same process id: that must not
// read as a cache that cannot be written.
TEST_F(ShaderCache, AProbeLeftByAKilledRunDoesNotSwitchItOff)
{
    ::setenv("MESA_SHADER_CACHE_DIR", (scratch_ / "cache").c_str(), 1);
    const fs::path dir = scratch_ / "cache" / "mesa_shader_cache";
    fs::create_directories(dir);
    std::ofstream(dir / (".m3917-probe-" + std::to_string(::getpid()))) << "left behind";
    std::string why;
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::Usable) << why;
    EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
}

TEST_F(ShaderCache, OneThatCannotBeMadeIsSwitchedOffForTheRun)
{
    std::ofstream(scratch_ / "plain") << "a file, not a directory";
    ::setenv("MESA_SHADER_CACHE_DIR", (scratch_ / "plain" / "cache").c_str(), 1);
    std::string why;
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::Unwritable);
    EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
    ASSERT_NE(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
    why.clear();
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::SwitchedOff);
}

TEST_F(ShaderCache, OneSwitchedOffIsNotProbed)
{
    ::setenv("MESA_SHADER_CACHE_DISABLE", "1", 1);
    ::setenv("MESA_SHADER_CACHE_DIR", (scratch_ / "cache").c_str(), 1);
    std::string why;
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::SwitchedOff);
    EXPECT_FALSE(fs::exists(scratch_ / "cache"));
}

TEST_F(ShaderCache, OneOnAFullFileSystemIsSwitchedOff)
{
    fs::create_directories(mountPoint());
    if (::mount("tmpfs", mountPoint().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this process may not mount a tmpfs, so a full file system cannot be made here";
    mounted_ = true;
    {
        std::ofstream fill(mountPoint() / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i)
            fill << block;
    }
    ::setenv("MESA_SHADER_CACHE_DIR", mountPoint().c_str(), 1);
    std::string why;
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::Unwritable);
    EXPECT_NE(why.find(mountPoint().string()), std::string::npos) << why;
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");

    // Room for the probe but not for the driver's cache: off as well.
    fs::remove(mountPoint() / "fill");
    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    why.clear();
    EXPECT_EQ(platform::prepareShaderCache(why), platform::ShaderCacheState::Unwritable);
    EXPECT_NE(why.find("kB free"), std::string::npos) << why;
}

} // namespace
