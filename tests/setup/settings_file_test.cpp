// The settings file: where it lives, what it reads back, what it passes over,
// and that saving replaces it whole or leaves it as it was.
#include "setup/display_settings.h"
#include "setup/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

fs::path scratch(const char* name)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    const fs::path dir = fs::path(base ? base : "/tmp") / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsFile, LivesUnderXdgConfigHomeOrTheHomesConfig)
{
    EXPECT_EQ(settings_file::pathFrom("/x/cfg", "/home/v"), "/x/cfg/m3917/settings.ini");
    EXPECT_EQ(settings_file::pathFrom(nullptr, "/home/v"), "/home/v/.config/m3917/settings.ini");
    // Empty or relative values are to be ignored.
    EXPECT_EQ(settings_file::pathFrom("", "/home/v"), "/home/v/.config/m3917/settings.ini");
    EXPECT_EQ(settings_file::pathFrom("cfg", "/home/v"), "/home/v/.config/m3917/settings.ini");
    EXPECT_EQ(settings_file::pathFrom(nullptr, nullptr), "");
    EXPECT_EQ(settings_file::pathFrom(nullptr, "relative"), "");
}

TEST(SettingsFile, EveryChoiceComesBackAsItWasSaved)
{
    const fs::path dir = scratch("settings_roundtrip");
    // The directories below do not exist yet.
    const std::string path = (dir / "cfg/m3917/settings.ini").string();
    for (const bool on : {false, true}) {
        SetupChoices c;
        c.width = 1920;
        c.height = 1080;
        c.refreshRate = on ? 144 : 60;
        c.aspectIndex = on ? 2 : 1;
        c.fullscreen = on;
        c.alwaysOnTop = !on;
        c.lowRes = on;
        std::string problem;
        ASSERT_TRUE(settings_file::save(path, c, problem)) << problem;
        const SetupChoices back = settings_file::load(path, problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(back.width, 1920);
        EXPECT_EQ(back.height, 1080);
        EXPECT_EQ(back.refreshRate, c.refreshRate);
        EXPECT_EQ(back.aspectIndex, c.aspectIndex);
        EXPECT_EQ(back.fullscreen, c.fullscreen);
        EXPECT_EQ(back.alwaysOnTop, c.alwaysOnTop);
        EXPECT_EQ(back.lowRes, c.lowRes);
    }
    // Nothing but the file is left beside it.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir / "cfg/m3917")) {
        EXPECT_EQ(e.path().filename(), "settings.ini");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "cfg/m3917").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(dir);
}

TEST(SettingsFile, ReadingPassesOverWhatItDoesNotKnow)
{
    const SetupChoices c = settings_file::parse("# a comment\n"
                                                "size=640x480\n" // outside the section
                                                "[other]\n"
                                                "refresh=50\n"
                                                "[display]\n"
                                                "  size = 1280x1024 \r\n"
                                                "refresh=sixty\n" // not a number
                                                "aspect=21:9\n"   // not one of the three
                                                "fullscreen=maybe\n"
                                                "on-top=no\n"
                                                "low-res=1\n"
                                                "colour=blue\n"
                                                "no equals sign\n");
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 1024);
    EXPECT_FALSE(c.refreshRate);
    EXPECT_FALSE(c.aspectIndex);
    EXPECT_FALSE(c.fullscreen);
    EXPECT_EQ(c.alwaysOnTop, false);
    EXPECT_EQ(c.lowRes, true);

    const SetupChoices none = settings_file::parse(std::string("\x00\xff[display\nsize=1x", 19));
    EXPECT_FALSE(none.width);
}

TEST(SettingsFile, AMissingFileIsNoChoiceAndNoProblemAnUnreadableOneIsAProblem)
{
    const fs::path dir = scratch("settings_missing");
    std::string problem = "stale";
    const SetupChoices c = settings_file::load((dir / "none.ini").string(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(c.width);
    // A directory where the file should be cannot be read as one.
    fs::create_directories(dir / "settings.ini");
    settings_file::load((dir / "settings.ini").string(), problem);
    EXPECT_NE(problem.find("settings.ini"), std::string::npos);
    fs::remove_all(dir);
}

TEST(SettingsFile, AFailedSaveLeavesWhatWasThereAndNoLitter)
{
    const fs::path dir = scratch("settings_failed_save");
    SetupChoices c;
    c.width = 1024;
    c.height = 768;
    std::string problem;

    // The file's place taken by a directory that is not empty: the new file
    // is written, the rename refused, and the temporary file removed.
    const fs::path path = dir / "settings.ini";
    fs::create_directories(path);
    std::ofstream(path / "keep") << "kept";
    EXPECT_FALSE(settings_file::save(path.string(), c, problem));
    EXPECT_NE(problem.find(path.string()), std::string::npos) << problem;
    EXPECT_EQ(readFile(path / "keep"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A directory's place taken by a file: refused with the reason.
    const fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(settings_file::save((blocked / "m3917/settings.ini").string(), c, problem));
    EXPECT_NE(problem.find("blocked"), std::string::npos) << problem;
    EXPECT_EQ(readFile(blocked), "x");

    EXPECT_FALSE(settings_file::save("", c, problem));
    EXPECT_FALSE(problem.empty());
    fs::remove_all(dir);
}

} // namespace
