// What happens when the engine cannot start: a missing, non-ZIP, empty or
// truncated archive shows one box naming the path tried and what is wrong,
// logs it, leaves no window and exits non-zero; no display exits non-zero with
// the reason on standard error. Each case runs in a forked child (death test);
// the box sink and the log file let the parent see what the child showed.
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Drives lrkInitEx into failures inside forked death-test children and judges them from the
// parent. For an archive fault, the case prepares a scratch directory, the child appends its
// message boxes to the file named here, and the parent reads that file and the log back. The path
// must be set before the fork, so that the child inherits it. For a display fault, the child
// changes its own environment and the parent matches the exit code and standard error. The archive
// override outlives a single test, so both groups clear it afterwards.
std::string g_boxFile;

// Runs in the child: one line per box, with whether a window existed then.
void boxToFile(const char* text, const char* caption, platform::BoxIcon icon, void*)
{
    // Bars separate the fields so that the parent can match them as one prefix: an ERROR box with
    // icon value 3 and no window begins with "ERROR|3|no-window|".
    const std::string line = std::string(caption) + "|" + std::to_string(static_cast<int>(icon)) + "|" +
                             (lrkGetHWND() == nullptr ? "no-window" : "window") + "|" + text + "\n";
    // Plain descriptor calls leave nothing in a stdio buffer, so the line survives however the
    // child ends. O_APPEND keeps earlier boxes, so a second box shows up as a second line instead
    // of overwriting the first.
    const int fd = open(g_boxFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
}

// Splits at newlines without adding an empty element for a final one: "a\nb\n" gives "a" and "b",
// and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // With no newline left, end is npos and the count is huge; substr clamps it to the rest of
        // the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Follows the Linux link to the running test binary. In a forked child the answer is the same, so
// the parent can predict the path that the child's box names.
std::string executableDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// One archive fault. The string that prepare returns goes both to lrkInitEx and to expectedInBox.
struct FailureCase {
    const char* label;
    // Prepares the scratch directory (the working directory) and answers the
    // archive name to pass, or sets an override.
    std::function<std::string(ScratchDir&)> prepare;
    // A function rather than a fixed list, because the scratch paths are known only at run time.
    // Each string it returns must occur somewhere in the box, in any order.
    std::vector<std::string> (*expectedInBox)(ScratchDir&, const std::string& name);
};

// Gives each case its own scratch directory for the log and the box file, and puts back the
// process-wide state that would otherwise reach later tests.
class EngineArchiveFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        ::testing::FLAGS_gtest_death_test_style = "fast";
        savedCwd_ = fs::current_path();
        const char* xdg = std::getenv("XDG_STATE_HOME");
        // Unset and empty are kept apart, so that TearDown can restore either one exactly.
        hadXdg_ = xdg != nullptr;
        savedXdg_ = hadXdg_ ? xdg : "";
        // Sends the log below the scratch directory, where the test reads it as
        // state/m3917/m3917.log.
        setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        g_boxFile = dir_.file("boxes.txt");
    }
    void TearDown() override
    {
        // Leaves the scratch directory while dir_ still exists; members are destroyed only after
        // TearDown.
        fs::current_path(savedCwd_);
        lumarack::setArchiveOverride(nullptr);
        if (hadXdg_)
            setenv("XDG_STATE_HOME", savedXdg_.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    ScratchDir dir_;

private:
    fs::path savedCwd_;
    std::string savedXdg_;
    bool hadXdg_ = false;
};

// The process id keeps the name from matching a file that happens to lie beside the test
// executable; process 4242 gives "absent-4242.pak".
std::string uniqueName()
{
    return "absent-" + std::to_string(getpid()) + ".pak";
}

TEST_P(EngineArchiveFailure, OneBoxNamingThePathALogLineNoWindowAndANonZeroExit)
{
    const FailureCase& c = GetParam();
    const std::string name = c.prepare(dir_);
    // The child inherits this directory, so a relative archive name resolves inside the scratch
    // directory.
    fs::current_path(dir_.path());
    // The sink is installed in the child only. Should lrkInitEx return, the exit code 0 fails the
    // check for 1; the empty pattern accepts whatever is on standard error.
    EXPECT_EXIT(
        {
            platform::setMessageBoxSink(&boxToFile, nullptr);
            lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, name.c_str(), 60);
            std::exit(0); // reaching this is the fault
        },
        ::testing::ExitedWithCode(1), "");

    const std::vector<std::string> boxes = lines(readFile(g_boxFile));
    // Must stop the test on a mismatch, because boxes[0] is read next. A box text containing a
    // newline would also count as more than one.
    ASSERT_EQ(boxes.size(), 1u) << readFile(g_boxFile);
    const std::string& box = boxes[0];
    // rfind limited to position 0 is a "starts with" test.
    EXPECT_EQ(box.rfind("ERROR|3|no-window|", 0), 0u) << "an error box, shown before any window: " << box;
    for (const std::string& part : c.expectedInBox(dir_, name))
        EXPECT_NE(box.find(part), std::string::npos) << "box lacks \"" << part << "\": " << box;

    // What follows the prefix is the text shown to the viewer. The log must carry the same words,
    // and the added newline makes sure that nothing follows them.
    const std::string boxText = box.substr(std::string("ERROR|3|no-window|").size());
    const std::string log = readFile(dir_.file("state/m3917/m3917.log"));
    EXPECT_NE(log.find("lrkInitEx(): " + boxText + "\n"), std::string::npos) << log;
}

// A missing relative name must be reported with both full paths, beside the executable and in the
// working directory.
std::vector<std::string> notFound(ScratchDir& dir, const std::string& name)
{
    return {"not found", "\"" + executableDir() + "/" + name + "\"", "\"" + dir.file(name) + "\""};
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, EngineArchiveFailure,
    ::testing::Values(
        FailureCase{"missing", [](ScratchDir&) { return uniqueName(); }, notFound},
        FailureCase{"not_a_zip",
                    [](ScratchDir& dir) {
                        writeFile(dir.file("data.pak"), "this is a text file, not an archive\n");
                        return std::string("data.pak");
                    },
                    [](ScratchDir& dir, const std::string&) {
                        return std::vector<std::string>{"\"" + dir.file("data.pak") + "\"", "not a ZIP archive"};
                    }},
        FailureCase{"empty",
                    [](ScratchDir& dir) {
                        writeFile(dir.file("data.pak"), "");
                        return std::string("data.pak");
                    },
                    [](ScratchDir& dir, const std::string&) {
                        return std::vector<std::string>{"\"" + dir.file("data.pak") + "\"", "empty"};
                    }},
        FailureCase{"truncated",
                    [](ScratchDir& dir) {
                        writeFile(dir.file("src/raymarch.glsl"), std::string(3000, 'x'));
                        writeFile(dir.file("src/song.txt"), std::string(3000, 'y'));
                        makeZip(dir.file("src"), dir.file("full.pak"));
                        const std::string zip = readFile(dir.file("full.pak"));
                        // Half the file still begins like a ZIP but has lost the end record, which
                        // the format keeps last.
                        writeFile(dir.file("data.pak"), zip.substr(0, zip.size() / 2));
                        return std::string("data.pak");
                    },
                    [](ScratchDir& dir, const std::string&) {
                        return std::vector<std::string>{"\"" + dir.file("data.pak") + "\"", "truncated"};
                    }},
        FailureCase{"override_missing",
                    [](ScratchDir& dir) {
                        // Set in the parent and inherited by the child. The returned data.pak is
                        // never created; the box must name the override's path.
                        lumarack::setArchiveOverride(dir.file("elsewhere.pak").c_str());
                        return std::string("data.pak");
                    },
                    [](ScratchDir& dir, const std::string&) {
                        return std::vector<std::string>{"not found", "\"" + dir.file("elsewhere.pak") + "\""};
                    }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

struct NoDisplayCase {
    const char* label;
    const char* display; // null: unset
    bool driven;
    // Becomes part of a regular expression, so a case can join two phrases with ".*".
    const char* advice; // what the message tells the viewer to do
};

class EngineNoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// SDL would fall back to a driver that draws nowhere; that is no display too.
// A display that is named but never answers is retried briefly, then given up.
TEST_P(EngineNoDisplay, ClearMessageOnStderrAndNonZeroExit)
{
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const NoDisplayCase c = GetParam();
    ScratchDir dir;
    // A directory with one file serves as the archive, so that the display is what start-up lacks.
    writeFile(dir.file("data.pak/x.txt"), "x");
    lumarack::setArchiveOverride(dir.file("data.pak").c_str());
    EXPECT_EXIT(
        {
            if (c.display != nullptr)
                setenv("DISPLAY", c.display, 1);
            else
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            if (c.driven)
                lumarack::enableDrivenMode();
            lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, "data.pak", 60);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), std::string("No display is available.*") + c.advice);
    lumarack::setArchiveOverride(nullptr);
}

// The first two cases differ only in driven mode, which must give the same advice. The third names
// a display, so the message has to quote it.
INSTANTIATE_TEST_SUITE_P(Cases, EngineNoDisplay,
                         ::testing::Values(NoDisplayCase{"windowed", nullptr, false, "set DISPLAY"},
                                           NoDisplayCase{"driven", nullptr, true, "set DISPLAY"},
                                           NoDisplayCase{"named_but_absent", ":987", false,
                                                         "\":987\" cannot be reached or does not let this "
                                                         "program in.*XAUTHORITY"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
