// The settings file when what is at its path is not what it should be: a
// FIFO, a device or a huge file in its place is refused at once (never
// waited on, never read whole), a byte-order mark is passed over, and saving
// never replaces what is not a regular file nor leaves a temporary file.
#include "setup/settings_file.h"
#include "tests/common/bounded_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes an empty directory for one test. The process id in the name keeps runs going on at the
// same time apart, and the removal first clears what an earlier process with the same id may have
// left.
fs::path scratch(const std::string& name)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    const fs::path dir = fs::path(base ? base : "/tmp") / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the text
// is in the file before the caller's next step.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// What can stand where settings.ini should be, and what load must say.
struct Planted {
    // Also becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the path is
    // all they are given.
    void (*plant)(const fs::path& path);
    const char* said; // in the problem, beside the path
};

// Each entry would trap a simple reader in its own way: opening a FIFO for reading waits for a
// writer, /dev/zero never reaches an end, a directory opens but cannot be read as a file, and the
// last entry is far over the size limit.
const Planted kPlanted[] = {
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
    {"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a character device"},
    {"Directory", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
    {"SparseGigabyte",
     [](const fs::path& p) {
         // The file starts with a valid size, so a loader that read only the beginning and
         // accepted it would answer "choices" and fail. It is then extended to 1 << 30 =
         // 1073741824 bytes without writing them.
         writeFile(p, "[display]\nsize=800x600\n");
         fs::resize_file(p, 1ull << 30);
     },
     "bytes, more than the 65536"},
};

// googletest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const Planted& p, std::ostream* os)
{
    *os << p.name;
}

class SettingsFilePlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(SettingsFilePlanted, IsRefusedAtOnceWithALineNamingIt)
{
    const fs::path dir = scratch(std::string("settings-planted-") + GetParam().name);
    const fs::path path = dir / "settings.ini";
    GetParam().plant(path);
    // Loading runs under a limit so that a blocked open fails this test instead of hanging the
    // whole run. The answer is a single string, so the outcome and the problem are joined with a
    // bar, as in "none|" followed by the message.
    const boundedchild::Result r = boundedchild::run(
        [&] {
            std::string problem;
            const SetupChoices c = settings_file::load(path.string(), problem);
            return std::string(c.width ? "choices" : "none") + "|" + problem;
        },
        10);
    ASSERT_TRUE(r.finished) << "loading blocked or was killed";
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(r.answer.rfind("none|", 0), 0u) << r.answer;
    EXPECT_NE(r.answer.find("\"" + path.string() + "\""), std::string::npos) << r.answer;
    EXPECT_NE(r.answer.find(GetParam().said), std::string::npos) << r.answer;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsFilePlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

// If the mark's three bytes were kept, the first line would not begin with "[", the section would
// never open and the size below it would be passed over.
TEST(SettingsFileHostile, AByteOrderMarkIsPassedOver)
{
    const std::string bom = "\xEF\xBB\xBF";
    const SetupChoices c = settings_file::parse(bom + "[display]\r\nsize=1280x720\r\naspect=16:10\r\n");
    ASSERT_TRUE(c.width.has_value()) << "the section after the mark was ignored";
    EXPECT_EQ(*c.width, 1280);
    EXPECT_EQ(c.aspectIndex, 1);
    // Only at the very start: one inside a line is part of it.
    EXPECT_FALSE(settings_file::parse("[display]\n" + bom + "size=1280x720\n").width.has_value());

    // The same again through load, which must neither report the mark as a problem nor lose the
    // section behind it.
    const fs::path dir = scratch("settings-bom");
    writeFile(dir / "settings.ini", bom + "[display]\nsize=640x480\n");
    std::string problem;
    const SetupChoices loaded = settings_file::load((dir / "settings.ini").string(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(loaded.height, 480);
}

TEST(SettingsFileHostile, SavingDoesNotReplaceAFifoOrADirectory)
{
    const fs::path dir = scratch("settings-save-kinds");
    SetupChoices c;
    c.fullscreen = false;
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path directory = dir / "dir.ini";
    fs::create_directory(directory);
    for (const fs::path& path : {fifo, directory}) {
        std::string problem;
        EXPECT_FALSE(settings_file::save(path.string(), c, problem)) << path;
        EXPECT_NE(problem.find("not replaced"), std::string::npos) << problem;
    }
    // A refusal alone is not enough: both must still be what they were. The count of 2 is the FIFO
    // and the directory, so a leftover temporary file would make it 3.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "a file was left";
}

// A rename onto a symbolic link replaces the link itself. Writing through it would overwrite the
// file it points to, so that file's text is compared and the link must have become a regular file.
TEST(SettingsFileHostile, SavingThroughALinkReplacesTheLinkNotItsFile)
{
    const fs::path dir = scratch("settings-save-link");
    writeFile(dir / "elsewhere", "the user's own file\n");
    fs::create_symlink(dir / "elsewhere", dir / "settings.ini");
    SetupChoices c;
    c.lowRes = true;
    std::string problem;
    ASSERT_TRUE(settings_file::save((dir / "settings.ini").string(), c, problem)) << problem;
    EXPECT_EQ(readFile(dir / "elsewhere"), "the user's own file\n");
    EXPECT_FALSE(fs::is_symlink(dir / "settings.ini"));
    EXPECT_NE(readFile(dir / "settings.ini").find("low-res=true"), std::string::npos);
}

TEST(SettingsFileHostile, AWriteThatFailsLeavesNoTemporaryFile)
{
    // A file size limit of nothing fails every write, as a full disk does.
    const fs::path dir = scratch("settings-full");
    // Written before the limit is set, so there is an old file that the failed save has to leave
    // intact.
    writeFile(dir / "settings.ini", "[display]\nsize=800x600\n");
    const boundedchild::Result r = boundedchild::run(
        [&] {
            // Writing past the file size limit raises SIGXFSZ, which ends the process by default.
            // Ignored, it lets the write fail with an error that save can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit is set inside the child because it applies to the whole process. At zero,
            // the first byte written to a file already fails.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            SetupChoices c;
            c.fullscreen = true;
            std::string problem;
            return std::string(settings_file::save((dir / "settings.ini").string(), c, problem) ? "saved" : "failed") +
                   "|" + problem;
        },
        10);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.answer.rfind("failed|", 0), 0u) << r.answer;
    EXPECT_EQ(readFile(dir / "settings.ini"), "[display]\nsize=800x600\n");
    // The one entry is settings.ini itself, its old text checked just above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary file was left";
}

} // namespace
