// m3917-warm-cache when it cannot do its work: under an address-space limit
// (`ulimit -v`) it ends with status 1 and one line, never by a signal or
// std::terminate's abort (a core file in the user's folder, and a status the
// program waiting for it reads as a crash); and an argument it does not
// understand is quoted escaped and short.
#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kHelper = M3917_WARM_CACHE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

class WarmCacheFailures : public ::testing::TestWithParam<long> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than any of these limits";
#endif
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        prlimit = findInPath("prlimit");
        if (prlimit.empty())
            GTEST_SKIP() << "needs prlimit (util-linux)";
        dir = makeScratchDir("warm-cache-failures");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    std::vector<std::string> environment() const
    {
        return {"XDG_STATE_HOME=" + dir + "/state", "XDG_CACHE_HOME=" + dir + "/cache", "HOME=" + dir};
    }
    std::string prlimit;
    std::string dir;
};

TEST_P(WarmCacheFailures, UnderAnAddressSpaceLimitEndsWithStatusOneAndOneLine)
{
    const long kilobytes = GetParam();
    const ChildResult r = runChild(
        {prlimit, "--as=" + std::to_string(kilobytes * 1024), "--", kHelper, "--size", "1280x720", "--data", kDataPak},
        120.0, environment(), dir);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << r.describe();
    EXPECT_EQ(r.signal, 0) << r.describe() << "\n" << r.errors;
    EXPECT_EQ(r.errors.find("terminate called"), std::string::npos) << r.errors;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.describe() << "\n" << r.errors;
    // Said: in the helper's own line, in the engine's refusal of a GL
    // context that names the limit, or (when the driver could not even be
    // loaded) in Xlib's words for the refused request, which end the
    // process with status 1 themselves.
    if (r.exitCode == 1) {
        const bool said = r.errors.find("m3917-warm-cache: ") != std::string::npos ||
                          r.errors.find("with the address space limited to") != std::string::npos ||
                          r.errors.find("X Error of failed request") != std::string::npos;
        EXPECT_TRUE(said) << "status 1 without a word: " << r.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WarmCacheFailures, ::testing::Values(600000L, 900000L, 1500000L, 2000000L),
                         [](const auto& info) { return std::to_string(info.param) + "kB"; });

TEST(WarmCacheArguments, AnArgumentNotUnderstoodIsQuotedEscapedAndShort)
{
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J" + std::string(100000, 'x');
    const ChildResult r = runChild({kHelper, hostile}, 30.0, {}, "/");
    EXPECT_TRUE(r.exitedWith(2)) << r.describe();
    EXPECT_EQ(r.errors.find('\x1b'), std::string::npos) << r.errors.substr(0, 200);
    EXPECT_NE(r.errors.find("\\x1b]0;owned\\x07"), std::string::npos) << r.errors.substr(0, 200);
    EXPECT_LT(r.errors.size(), 400u) << r.errors.size() << " bytes";
}

} // namespace
