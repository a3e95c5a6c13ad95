// The safe opening of the programs' own files (platform/files.h): reading
// only regular files within a cap, appending only to a regular file of its
// own, replacing through a short-named temporary file that is never left.
#include "platform/files.h"
#include "tests/common/bounded_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every test gets a directory of its own, named after the test and the process id, so tests
// running at once in separate processes do not meet. Several tests compare the whole listing of
// it, so a stray file left by the code under test makes them fail.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("M3917_TEST_TMP");
        dir_ = fs::path(base ? base : "/tmp") /
               ("files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // Process ids come round again, so a directory left by a run that was killed may have this
        // very name. Its files would show up in entries().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The iterator gives names in no set order, hence the sort. It leaves out only "." and "..",
    // so a temporary file with a leading dot is listed too.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the next call looks at it.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // Follows symbolic links, and gives "" for a file that cannot be opened as well as for an
    // empty one.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(Files, ReadsARegularFileUpToItsCapAndNoMore)
{
    std::string text;
    std::string problem;
    // An absent file is a result of its own, not a problem to report, so the message stays empty.
    EXPECT_EQ(platform::readRegularFile(file("absent"), 10, text, problem), platform::ReadResult::Missing);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(platform::readRegularFile(file("absent/below"), 10, text, problem), platform::ReadResult::Missing);

    write(file("ten"), "0123456789");
    // The cap is inclusive: 10 bytes pass a cap of 10, and the same file is refused at 9.
    ASSERT_EQ(platform::readRegularFile(file("ten"), 10, text, problem), platform::ReadResult::Read) << problem;
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(platform::readRegularFile(file("ten"), 9, text, problem), platform::ReadResult::Refused);
    // The text still held the ten digits of the read before, so this shows that a refusal empties
    // it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(problem, "\"" + file("ten") + "\" holds 10 bytes, more than the 9 a file of its kind may; not read");
}

TEST_F(Files, ReadingRefusesAtOnceWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_directory(file("dir"));
    fs::create_symlink("/dev/zero", file("zero"));
    write(file("plain"), "x");
    fs::create_symlink(file("plain"), file("link"));
    // Opening a FIFO that has no writer can block for good, and /dev/zero never ends. In a bounded
    // child either shows as an unfinished run instead of hanging the whole test program.
    const boundedchild::Result r = boundedchild::run(
        [&] {
            std::string said;
            for (const char* name : {"fifo", "dir", "zero", "link"}) {
                // Declared anew for each name, so no text or message carries over from the one
                // before.
                std::string text;
                std::string problem;
                const platform::ReadResult result = platform::readRegularFile(file(name), 1024, text, problem);
                said +=
                    std::string(name) + ":" + (result == platform::ReadResult::Read ? "read " + text : problem) + "\n";
            }
            return said;
        },
        10);
    ASSERT_TRUE(r.finished) << "reading blocked";
    EXPECT_NE(r.answer.find("fifo:\"" + file("fifo") + "\" is a FIFO, not a regular file; not read\n"),
              std::string::npos)
        << r.answer;
    EXPECT_NE(r.answer.find("dir:\"" + file("dir") + "\" is a directory"), std::string::npos) << r.answer;
    EXPECT_NE(r.answer.find("zero:\"" + file("zero") + "\" is a character device"), std::string::npos) << r.answer;
    // A link to a regular file is read: a settings file kept elsewhere.
    EXPECT_NE(r.answer.find("link:read x\n"), std::string::npos) << r.answer;
}

TEST_F(Files, AppendingTakesOnlyARegularFileOfItsOwn)
{
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(file("read-fifo").c_str(), 0600), 0);
    write(file("theirs"), "theirs\n");
    fs::create_symlink(file("theirs"), file("link"));
    const boundedchild::Result r = boundedchild::run(
        [&] {
            // One FIFO with a reader waiting, one without: both refused.
            const int reader = ::open(file("read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
            std::string said;
            for (const char* name : {"fifo", "read-fifo", "link"}) {
                std::string problem;
                // With a reader present, opening a FIFO for writing succeeds, so there only a look
                // at the file's type can refuse it.
                const int fd = platform::openRegularForAppend(file(name), 0644, problem);
                said += std::string(name) + ":" + (fd >= 0 ? "opened" : problem) + "\n";
                if (fd >= 0)
                    ::close(fd);
            }
            ::close(reader);
            return said;
        },
        10);
    ASSERT_TRUE(r.finished) << "opening blocked";
    // The full path keeps this apart from the other answer: "read-fifo:" also ends in "fifo:", but
    // a different path follows it.
    EXPECT_NE(r.answer.find("fifo:\"" + file("fifo") + "\" is a FIFO"), std::string::npos) << r.answer;
    EXPECT_NE(r.answer.find("read-fifo:\"" + file("read-fifo") + "\" is a FIFO"), std::string::npos) << r.answer;
    // Stricter than reading, which follows a link to a regular file.
    EXPECT_NE(r.answer.find("link:\"" + file("link") + "\" is a symbolic link"), std::string::npos) << r.answer;
    EXPECT_EQ(read(file("theirs")), "theirs\n");

    std::string problem;
    const int fd = platform::openRegularForAppend(file("new.log"), 0600, problem);
    ASSERT_GE(fd, 0) << problem;
    ASSERT_EQ(::write(fd, "a", 1), 1);
    ::close(fd);
    EXPECT_EQ(read(file("new.log")), "a");
}

TEST_F(Files, ReplacingWritesAWholeNewFileUnderAnyLegalName)
{
    // 255 bytes: as long as a name may be.
    const std::string longest = file(std::string(255, 'n'));
    std::string problem;
    // The name is already at the limit, so a temporary name made by adding a suffix to it could
    // not be created.
    ASSERT_TRUE(platform::replaceFile(longest, "new", 3, {}, problem)) << problem;
    EXPECT_EQ(read(longest), "new");
    ASSERT_TRUE(platform::replaceFile(longest, "newer", 5, {0644, true}, problem)) << problem;
    EXPECT_EQ(read(longest), "newer");
    EXPECT_EQ(entries(), std::vector<std::string>{std::string(255, 'n')});

    std::string temp;
    int fd = -1;
    // On success the caller owns both the open descriptor and the file, so the test closes the one
    // and unlinks the other.
    ASSERT_TRUE(platform::createTemporaryBeside(longest, 0600, temp, fd, problem)) << problem;
    ::close(fd);
    // It must be in the target's own directory, since a rename cannot cross file systems.
    EXPECT_EQ(temp.rfind(dir_.string() + "/", 0), 0u) << temp;
    EXPECT_LE(fs::path(temp).filename().string().size(), 16u) << temp;
    ::unlink(temp.c_str());
}

TEST_F(Files, ReplacingLeavesWhatIsNotAFileAndNothingBesideIt)
{
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_directory(file("dir"));
    fs::create_symlink("/dev/null", file("null"));
    write(file("theirs"), "theirs\n");
    fs::create_symlink(file("theirs"), file("link"));
    // "null" is a link to a device and is refused, while the link to a regular file further down
    // is replaced.
    for (const char* name : {"fifo", "dir", "null"}) {
        std::string problem;
        EXPECT_FALSE(platform::replaceFile(file(name), "x", 1, {}, problem)) << name;
        EXPECT_NE(problem.find("not replaced"), std::string::npos) << problem;
    }
    EXPECT_TRUE(fs::is_fifo(file("fifo")));
    EXPECT_TRUE(fs::is_symlink(file("null")));
    // A link to a file: the link is replaced, never the file it names.
    std::string problem;
    ASSERT_TRUE(platform::replaceFile(file("link"), "ours", 4, {}, problem)) << problem;
    // Had the write gone through the link, this file would now hold "ours".
    EXPECT_EQ(read(file("theirs")), "theirs\n");
    EXPECT_EQ(read(file("link")), "ours");
    EXPECT_FALSE(fs::is_symlink(file("link")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"dir", "fifo", "link", "null", "theirs"}));
}

TEST_F(Files, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    write(file("kept"), "old");
    const boundedchild::Result r = boundedchild::run(
        [&] {
            // As a full disk: every write fails.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit holds for the whole process, so it is set in the child and the parent can
            // still write. Going over it raises SIGXFSZ, which would kill the child by default;
            // with the signal ignored, the write fails with an error instead.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            std::string problem;
            const bool replaced = platform::replaceFile(file("kept"), "new", 3, {0600, true}, problem);
            return std::string(replaced ? "replaced" : "failed") + "|" + problem;
        },
        10);
    ASSERT_TRUE(r.finished);
    // rfind from position 0 matches only at the start, so the reason after the colon is left open.
    EXPECT_EQ(r.answer.rfind("failed|cannot write \"" + file("kept") + "\": ", 0), 0u) << r.answer;
    EXPECT_EQ(read(file("kept")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"kept"});
}

} // namespace
