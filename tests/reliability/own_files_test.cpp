// The real m3917 with a FIFO where one of its own files should be (the
// settings, the log, the shader cache's stamp), with the dialog and with
// --play: the FIFO is refused at once with a line naming it, and the program
// goes on as without that file, here to the point where the missing display
// ends it (exit 1). A program that waited on the FIFO would be killed at the
// time limit instead. The FIFO is left as it was.
#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct OwnFile {
    const char* name;
    const char* path; // under the scratch directory
    const char* said; // the start of the line that names it
    bool play;
};

void PrintTo(const OwnFile& c, std::ostream* os)
{
    *os << c.name;
}

const OwnFile kCases[] = {
    {"SettingsWithTheDialog", "config/m3917/settings.ini", "The last choices were not read: ", false},
    {"SettingsWithPlay", "config/m3917/settings.ini", "The last choices were not read: ", true},
    {"LogWithTheDialog", "state/m3917/m3917.log", "lrkMsg(): the log file: ", false},
    {"LogWithPlay", "state/m3917/m3917.log", "lrkMsg(): the log file: ", true},
    {"StampWithTheDialog", "state/m3917/shader-cache-warm", "The shader cache's stamp is not used: ", false},
    {"StampWithPlay", "state/m3917/shader-cache-warm", "The shader cache's stamp is not used: ", true},
};

class OwnFileFifo : public ::testing::TestWithParam<OwnFile> {};

TEST_P(OwnFileFifo, IsRefusedAtOnceWithALineNamingIt)
{
    const std::string dir = makeScratchDir("own-file-fifo");
    ASSERT_FALSE(dir.empty());
    for (const char* sub : {"/config", "/config/m3917", "/state", "/state/m3917", "/cache", "/cache/mesa_shader_cache"})
        ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
    // The stamp is read only beside a driver's cache index.
    ASSERT_TRUE(writeWholeFile(dir + "/cache/mesa_shader_cache/index", ""));
    const std::string fifo = dir + "/" + GetParam().path;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::vector<std::string> argv = {M3917_PROGRAM, "--data", M3917_DATA_PAK};
    if (GetParam().play)
        argv.insert(argv.end(), {"--play", "--windowed"});
    const ChildResult run = runChild(argv, 30.0,
                                     {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=" + dir + "/state",
                                      "XDG_CONFIG_HOME=" + dir + "/config", "MESA_SHADER_CACHE_DIR=" + dir + "/cache"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find(std::string(GetParam().said) + "\"" + fifo + "\" is a FIFO, not a regular file"),
              std::string::npos)
        << run.errors;
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

INSTANTIATE_TEST_SUITE_P(Fifos, OwnFileFifo, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
