// FileWatch on a real directory: a file written and closed, a file renamed
// in, several saves of one file reported once, nothing when nothing was
// saved (and no wait), a subdirectory's files and a directory made are not
// saves, a FIFO opened for writing is reported by name only (reading it is
// the reader's concern), and a path that is not a directory is refused.
#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string freshDirectory()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "file-watch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = freshDirectory();
        ASSERT_FALSE(dir.empty());
        std::string problem;
        ASSERT_TRUE(watch.start(dir, problem)) << problem;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string dir;
    platform::FileWatch watch;
};

TEST_F(FileWatchTest, NothingSavedIsNothingAndDoesNotWait)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watch.takeSaved(), Names{});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(FileWatchTest, WrittenAndRenamedInAreSaves)
{
    writeFile(dir + "/raymarch.glsl", "void main(){}");
    EXPECT_EQ(watch.takeSaved(), Names{"raymarch.glsl"});
    EXPECT_EQ(watch.takeSaved(), Names{}) << "a save is reported once";

    // An editor's atomic save: a temporary written beside it, renamed over.
    writeFile(dir + "/.raymarch2.glsl.swp", "void main(){}");
    fs::rename(dir + "/.raymarch2.glsl.swp", dir + "/raymarch2.glsl");
    EXPECT_EQ(watch.takeSaved(), (Names{".raymarch2.glsl.swp", "raymarch2.glsl"}));

    // Moved in from elsewhere.
    const std::string outside = freshDirectory();
    writeFile(outside + "/bg.jpg", "x");
    fs::rename(outside + "/bg.jpg", dir + "/bg.jpg");
    EXPECT_EQ(watch.takeSaved(), Names{"bg.jpg"});
    fs::remove_all(outside);
}

TEST_F(FileWatchTest, ManySavesOfOneFileComeOnceInTheOrderFirstSeen)
{
    for (int i = 0; i < 20; ++i) {
        writeFile(dir + "/b.glsl", std::to_string(i));
        writeFile(dir + "/a.glsl", std::to_string(i));
    }
    EXPECT_EQ(watch.takeSaved(), (Names{"b.glsl", "a.glsl"}));
}

TEST_F(FileWatchTest, DirectoriesAndWhatIsInThemAreNotSaves)
{
    fs::create_directory(dir + "/shaders");
    writeFile(dir + "/shaders/raymarch.glsl", "x");
    fs::create_directory(dir + "/elsewhere");
    fs::rename(dir + "/elsewhere", dir + "/moved");
    EXPECT_EQ(watch.takeSaved(), Names{});
}

TEST_F(FileWatchTest, AFifoIsOnlyANameAndNothingWaitsOnIt)
{
    const std::string fifo = dir + "/song1.ogg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing (so the open does not wait) and closed:
    // the watch sees a written file closed, nothing more.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(watch.takeSaved(), Names{"song1.ogg"});
}

TEST(FileWatch, RefusesWhatIsNotADirectory)
{
    platform::FileWatch watch;
    std::string problem;
    EXPECT_FALSE(watch.start("/nonexistent/m3917-data", problem));
    EXPECT_NE(problem.find("/nonexistent/m3917-data"), std::string::npos) << problem;
    EXPECT_FALSE(watch.watching());
    EXPECT_EQ(watch.takeSaved(), Names{});

    const std::string dir = freshDirectory();
    writeFile(dir + "/data.pak", "PK");
    problem.clear();
    EXPECT_FALSE(watch.start(dir + "/data.pak", problem)) << "a file is not watched as a directory";
    EXPECT_FALSE(problem.empty());
    fs::remove_all(dir);
}

} // namespace
