// The real m3917 given data it cannot use: it is refused before the setup
// dialog opens, with a line that names the path and the cause, and exit 1.
// Run without a display, so a program that got as far as the dialog would say
// instead that the dialog could not be opened.
#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct DataCase {
    const char* label;
    const char* cause; // what the refusal says is wrong
};

class DataBeforeDialog : public ::testing::TestWithParam<DataCase> {};

// Makes the data of one case in `dir` and returns its path.
std::string makeData(const std::string& dir, const std::string& label)
{
    const std::string path = dir + "/" + label;
    if (label == "fifo")
        mkfifo(path.c_str(), 0600);
    else if (label == "empty-directory")
        mkdir(path.c_str(), 0700);
    else if (label == "not-a-zip")
        writeWholeFile(path, "this is not a ZIP archive\n");
    return path;
}

TEST_P(DataBeforeDialog, IsRefusedWithItsCauseAndStatusOne)
{
    const std::string dir = makeScratchDir("data-before-dialog");
    const std::string data = makeData(dir, GetParam().label);
    const ChildResult run = runChild(
        {M3917_PROGRAM, "--data", data}, 30.0,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("\"" + data + "\" could not be opened: " + GetParam().cause), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("setup dialog"), std::string::npos) << "the dialog was tried first:\n" << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Unusable, DataBeforeDialog,
                         ::testing::Values(DataCase{"fifo", "it is neither a regular file nor a directory"},
                                           DataCase{"empty-directory", "the directory holds no files"},
                                           DataCase{"not-a-zip", "it is not a ZIP archive"}),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The show's own data passes the check and the program goes on to the dialog,
// which (with no display) is what then fails.
TEST(DataBeforeDialogGood, GoesOnToTheDialog)
{
    const std::string dir = makeScratchDir("data-before-dialog");
    const ChildResult run = runChild(
        {M3917_PROGRAM, "--data", M3917_DATA_PAK}, 30.0,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("setup dialog could not be opened"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("The data archive"), std::string::npos) << run.errors;
}

} // namespace
