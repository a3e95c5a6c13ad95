// The programs started with environment values a script or an attacker can
// set: a DISPLAY holding an escape sequence and a huge length. Every line
// either program prints is escaped (no control byte but newline and tab
// reaches the terminal) and the value is quoted short, whichever path the
// message takes (the log, the capture tool's console, the lines printed when
// no window can be had).
#include "child_process.h"

#include <gtest/gtest.h>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

long firstControl(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
            return static_cast<long>(i);
    }
    return -1;
}

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> argv;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kHostileDisplay = "\x1b]0;owned\x07\x1b[2J:0" + std::string(100000, 'x');

const EnvironmentCase kCases[] = {
    {"ShowWithPlay", {kProgram, "--play", "--windowed", "--data", kDataPak}},
    {"CaptureFrame", {kCapture, "frame", "--at", "1", "--size", "64x36", "--data", kDataPak, "--out", "f.png"}},
};

class HostileDisplay : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override
    {
        dir = makeScratchDir("hostile-environment");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

TEST_P(HostileDisplay, IsSaidEscapedAndShort)
{
    const ChildResult r =
        runChild(GetParam().argv, 60.0,
                 {"DISPLAY=" + kHostileDisplay, "XDG_STATE_HOME=" + dir + "/state",
                  "XDG_CONFIG_HOME=" + dir + "/config", "XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=dummy"},
                 dir);
    EXPECT_TRUE(r.exitedWith(1)) << r.describe();
    EXPECT_NE(r.errors.find("\\x1b]0;owned\\x07"), std::string::npos) << r.errors.substr(0, 400);
    EXPECT_EQ(firstControl(r.errors), -1)
        << "a raw control byte at " << firstControl(r.errors) << ": " << r.errors.substr(0, 400);
    EXPECT_LT(r.errors.size(), 4000u) << r.errors.size() << " bytes on standard error";
    const std::string log = readWholeFile(dir + "/state/m3917/m3917.log");
    EXPECT_EQ(firstControl(log), -1) << log.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Programs, HostileDisplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
