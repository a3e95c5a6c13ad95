// Where the engine finds its archive: beside the program, in the working
// directory, the override (a ZIP or a directory), and a new one after shutdown.
#include "engine_gl_fixture.h"
#include "engine/lumarack.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Each archive carries its own origin as text, so reading where.txt tells which one the engine
// opened.
class EngineArchiveLookup : public EngineGl {
protected:
    // A ZIP holding where.txt = `where`.
    void makeArchive(const std::string& zipPath, const std::string& where)
    {
        // The source directory is named after the text, so archives made in one test do not mix
        // their files.
        const std::string src = dir_.file("src-" + where);
        writeFile(src + "/where.txt", where);
        makeZip(src, zipPath);
    }
    static std::string executableDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
    // The process id keeps test processes running at the same time from sharing a file beside the
    // executable.
    static std::string uniqueName() { return "lookup-" + std::to_string(getpid()) + ".pak"; }
    static std::string textOf(const char* name)
    {
        const char* text = lrkGetText(name);
        // A std::string must not be built from a null pointer; the placeholder makes a missing
        // text fail as an ordinary mismatch.
        return text != nullptr ? text : "(null)";
    }
};

TEST_F(EngineArchiveLookup, BesideTheExecutableComesBeforeTheWorkingDirectory)
{
    const std::string name = uniqueName();
    const std::string beside = executableDir() + "/" + name;
    makeArchive(beside, "beside");
    makeArchive(dir_.file(name), "cwd");
    fs::current_path(dir_.path());
    const bool opened = lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, name.c_str(), 60);
    const std::string where = textOf("where.txt");
    // Removed before the first assertion that can leave the test, since a leftover file would be
    // found by later lookups in this process, which use the same name.
    fs::remove(beside);
    ASSERT_TRUE(opened);
    EXPECT_EQ(where, "beside");
}

TEST_F(EngineArchiveLookup, TheWorkingDirectoryWhenNothingIsBesideTheExecutable)
{
    const std::string name = uniqueName();
    // A file left here would make the working directory case meaningless.
    ASSERT_FALSE(fs::exists(executableDir() + "/" + name));
    makeArchive(dir_.file(name), "cwd");
    fs::current_path(dir_.path());
    ASSERT_TRUE(lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, name.c_str(), 60));
    EXPECT_EQ(textOf("where.txt"), "cwd");
}

TEST_F(EngineArchiveLookup, TheOverrideReplacesTheLookupAndADirectoryWorks)
{
    const std::string name = uniqueName();
    makeArchive(dir_.file(name), "cwd");
    writeFile(dir_.file("plain/where.txt"), "directory");
    fs::current_path(dir_.path());
    openOn(dir_.file("plain"));
    EXPECT_EQ(textOf("where.txt"), "directory");
}

TEST_F(EngineArchiveLookup, ShutDownClosesTheArchiveAndANewInitOpensAnother)
{
    makeArchive(dir_.file("one.pak"), "one");
    makeArchive(dir_.file("two.pak"), "two");
    openOn(dir_.file("one.pak"));
    // The pointer itself is kept, not a copy, so the comparison after shutdown reads the engine's
    // own storage.
    const char* first = lrkGetText("where.txt");
    ASSERT_NE(first, nullptr);
    lrkShutDown();
    EXPECT_STREQ(first, "one") << "texts stay valid after shutdown";
    openOn(dir_.file("two.pak"));
    // Both archives use the same member name, so a text held over from the first would show up as
    // "one".
    EXPECT_EQ(textOf("where.txt"), "two");
}

} // namespace
