// The real m3917 --play with a settings.ini that remembers low-res and on-top:
// the options go over the remembered choices for the run (the "Playing ..."
// line says what is played), and the file then holds what was played, as
// after any Play. No display is needed: the choices are taken, logged and
// kept before the missing display ends the run (exit 1).
#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct Remembered {
    const char* name;
    const char* remembered; // the settings file's [display] lines
    std::vector<std::string> options;
    const char* played; // the part of the "Playing" line that tells the choices
    const char* kept;   // the settings file afterwards: these lines
};

void PrintTo(const Remembered& c, std::ostream* os)
{
    *os << c.name;
}

const Remembered kCases[] = {
    {"RememberedChoicesHoldWithoutOptions",
     "low-res=true\non-top=true\n",
     {},
     "low-res=true, on-top=true",
     "on-top=true\nlow-res=true\n"},
    {"FullResAndNoOnTopGoOverThem",
     "low-res=true\non-top=true\n",
     {"--full-res", "--no-on-top"},
     "low-res=false, on-top=false",
     "on-top=false\nlow-res=false\n"},
    {"FullResAloneLeavesOnTop",
     "low-res=true\non-top=true\n",
     {"--full-res"},
     "low-res=false, on-top=true",
     "on-top=true\nlow-res=false\n"},
    {"LowResAndOnTopGoOverTheirOpposites",
     "low-res=false\non-top=false\n",
     {"--low-res", "--on-top"},
     "low-res=true, on-top=true",
     "on-top=true\nlow-res=true\n"},
    {"TheLaterOfTwoOptionsWins",
     "low-res=false\non-top=true\n",
     {"--full-res", "--low-res", "--on-top", "--no-on-top"},
     "low-res=true, on-top=false",
     "on-top=false\nlow-res=true\n"},
};

class RememberedChoices : public ::testing::TestWithParam<Remembered> {};

TEST_P(RememberedChoices, OptionsGoOverThemAndThePlayIsKept)
{
    const Remembered& c = GetParam();
    const std::string dir = makeScratchDir("remembered-choices");
    ASSERT_FALSE(dir.empty());
    for (const char* sub : {"/config", "/config/m3917", "/state", "/cache"})
        ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
    const std::string settings = dir + "/config/m3917/settings.ini";
    ASSERT_TRUE(writeWholeFile(settings, std::string("[display]\nfullscreen=false\n") + c.remembered));

    std::vector<std::string> argv = {M3917_PROGRAM, "--data", M3917_DATA_PAK, "--play"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const ChildResult run = runChild(argv, 30.0,
                                     {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=" + dir + "/state",
                                      "XDG_CONFIG_HOME=" + dir + "/config", "MESA_SHADER_CACHE_DIR=" + dir + "/cache"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find(std::string("windowed, ") + c.played + ", reduced-flashing=false\n"), std::string::npos)
        << run.errors;
    EXPECT_NE(readWholeFile(settings).find(c.kept), std::string::npos) << readWholeFile(settings);
}

INSTANTIATE_TEST_SUITE_P(Cases, RememberedChoices, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
