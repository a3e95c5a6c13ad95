// The real m3917 given data it cannot use: it is refused before the setup
// dialog opens, with a line that names the path and the cause, and exit 1.
// Run without a display, so a program that got as far as the dialog would say
// instead that the dialog could not be opened.
#include "child_process.h"
#include "host/data_location.h"
#include "zip_writer.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct DataCase {
    const char* label;
    const char* cause; // what the refusal says is wrong
};

class DataBeforeDialog : public ::testing::TestWithParam<DataCase> {};

// What a directory that is not the show's is refused with: the names looked for.
#define M3917_LOOKED_FOR                                                                                               \
    "it holds none of the show's files at its top level (looked for raymarch.glsl, raymarch2.glsl, raymarch3.glsl, "   \
    "raymarch4.glsl, raymarch5.glsl, raymarch6.glsl, raymarch7.glsl, raymarch8.glsl, bg.jpg, bg2.jpg, bg3.jpg, "       \
    "bg4.jpg, plasma.jpg, grid.jpg, cells.jpg, flare.png, fg.jpg, song1.ogg)."

void makeFiles(const std::string& root, const std::vector<std::string>& names)
{
    mkdir(root.c_str(), 0700);
    for (const std::string& name : names) {
        const std::size_t slash = name.find('/');
        if (slash != std::string::npos)
            mkdir((root + "/" + name.substr(0, slash)).c_str(), 0700);
        writeWholeFile(root + "/" + name, "not the show's\n");
    }
}

// Makes the data of one case in `dir` and returns its path. "root" and "usr"
// are the system's own / and /usr.
std::string makeData(const std::string& dir, const std::string& label)
{
    if (label == "root")
        return "/";
    if (label == "usr")
        return "/usr";
    const std::string path = dir + "/" + label;
    if (label == "fifo")
        mkfifo(path.c_str(), 0600);
    else if (label == "empty-directory")
        mkdir(path.c_str(), 0700);
    else if (label == "not-a-zip")
        writeWholeFile(path, "this is not a ZIP archive\n");
    else if (label == "folders-only") // as /usr is
        makeFiles(path, {"bin/tool", "etc/tool.conf", "share/readme"});
    else if (label == "files-but-none-of-the-shows") // as / is
        makeFiles(path, {".dockerenv", "vmlinuz", "etc/passwd", "raymarch.glsl.orig", "SONG1.OGG"});
    else if (label == "zip-of-other-files")
        writeWholeFile(path, makeZip({{"README", "other\n"}, {"photo.jpg", "not the show's\n"}}));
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
                                           DataCase{"not-a-zip", "it is not a ZIP archive"},
                                           DataCase{"folders-only", M3917_LOOKED_FOR},
                                           DataCase{"files-but-none-of-the-shows", M3917_LOOKED_FOR},
                                           DataCase{"zip-of-other-files", M3917_LOOKED_FOR},
                                           DataCase{"root", M3917_LOOKED_FOR}, DataCase{"usr", M3917_LOOKED_FOR}),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Data the show can use passes the check and the program goes on to the
// dialog, which (with no display) is what then fails: the show's data.pak, the
// same after a 100 kB script (a self-extracting archive, its offsets counting
// from the ZIP's start, as joining the two with cat leaves them), and a
// directory holding one of the show's files.
class DataBeforeDialogGood : public ::testing::TestWithParam<const char*> {};

TEST_P(DataBeforeDialogGood, GoesOnToTheDialog)
{
    const std::string dir = makeScratchDir("data-before-dialog");
    const std::string label = GetParam();
    std::string data = M3917_DATA_PAK;
    if (label == "self-extracting") {
        std::string script = "#!/bin/sh\nexec unzip -o \"$0\"\n";
        while (script.size() < 100 * 1024)
            script += "# " + std::string(76, '-') + "\n";
        data = dir + "/m3917-data.sh";
        ASSERT_TRUE(writeWholeFile(data, script + readWholeFile(M3917_DATA_PAK)));
    } else if (label == "one-show-file") {
        data = dir + "/data";
        makeFiles(data, {"song1.ogg", "notes.txt"});
    }
    const ChildResult run = runChild(
        {M3917_PROGRAM, "--data", data}, 30.0,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("setup dialog could not be opened"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("The data archive"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Usable, DataBeforeDialogGood,
                         ::testing::Values("data-pak", "self-extracting", "one-show-file"), [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The names a data directory must hold one of are the files of the built
// data.pak, so that a file the show gains or loses is not left out.
TEST(ShowDataFiles, AreTheMembersOfTheShowsArchive)
{
    ASSERT_NE(PHYSFS_init(nullptr), 0);
    ASSERT_NE(PHYSFS_mount(M3917_DATA_PAK, nullptr, 0), 0);
    std::vector<std::string> members;
    char** names = PHYSFS_enumerateFiles("");
    for (char** name = names; name != nullptr && *name != nullptr; ++name)
        members.push_back(*name);
    PHYSFS_freeList(names);
    PHYSFS_deinit();
    std::vector<std::string> required = host::showDataFiles();
    std::sort(members.begin(), members.end());
    std::sort(required.begin(), required.end());
    EXPECT_EQ(required, members);
}

} // namespace
