// The X server going away while a program runs (a session's server killed):
// the live show says so on standard error and in m3917.log, where a viewer
// looks afterwards to learn why the show ended; the capture tool says it
// once, and leaves no temporary file in the folder it was writing to. Each
// case starts its own Xvfb and kills it.
#include "child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Matches may overlap, as the search resumes one character after the last hit: "aa" is found twice
// in "aaa".
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Looks at names directly in `dir` only, not in its subdirectories. A directory that can't be
// opened gives an empty list, the same as one with no temporaries.
std::vector<std::string> temporariesIn(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.starts_with(".m3917-"))
            out.push_back(name);
    }
    ::closedir(d);
    return out;
}

class DisplayLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty())
            GTEST_SKIP() << "needs Xvfb";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("display-lost");
        ASSERT_FALSE(dir.empty());
        // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
        // output, so cases running side by side don't collide.
        ASSERT_TRUE(server.start({xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}));
        for (double t = 0; t < 30.0 && display.empty(); t += 0.1) {
            const std::string out = server.outputSoFar();
            // The number counts only once its newline has arrived, since a partial read could cut
            // "12" to "1". An output of "99\n" gives ":99".
            if (out.find('\n') != std::string::npos)
                display = ":" + out.substr(0, out.find('\n'));
            else
                sleepFor(0.1);
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server.errorsSoFar();
    }
    void TearDown() override
    {
        // The program goes first, so that stopping the server is not one more lost display for it.
        // This also runs after SetUp skips or fails, when neither child may have been started.
        program.stop();
        server.stop();
    }
    std::vector<std::string> environment() const
    {
        return {"DISPLAY=" + display, "XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config",
                "XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=dummy"};
    }
    // Waits until `done` holds, up to `seconds`.
    template <typename Done>
    bool waitFor(Done done, double seconds)
    {
        // Only the sleeps are counted, so a slow `done` stretches the wait past `seconds`.
        for (double t = 0; t < seconds; t += 0.1) {
            if (done())
                return true;
            // A program that has ended can still have met the condition after the check above, so
            // `done` is asked one last time.
            if (!program.running())
                return done();
            sleepFor(0.1);
        }
        return false;
    }
    std::string dir;
    std::string display;
    Child server;
    Child program;
};

TEST_F(DisplayLost, TheShowSaysItInItsLog)
{
    const std::string log = dir + "/state/m3917/m3917.log";
    ASSERT_TRUE(program.start({kProgram, "--play", "--windowed", "--data", kDataPak}, environment(), dir));
    // The kill must hit a show already under way; earlier it would test a failed start instead.
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("lrkPlaySong(): ") != std::string::npos; }, 120.0))
        << program.errorsSoFar();
    // SIGKILL can't be caught, so the server gets no chance to close its connections in order.
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    const ChildResult run = program.wait(30.0);
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    const std::string said = "m3917: the connection to the display " + display + " was lost";
    EXPECT_EQ(count(run.errors, said), 1u) << run.errors;
    EXPECT_NE(readWholeFile(log).find(said), std::string::npos) << readWholeFile(log);
}

TEST_F(DisplayLost, TheCaptureToolSaysItOnceAndLeavesNoTemporary)
{
    const std::string out = dir + "/v.mp4";
    ASSERT_TRUE(program.start(
        {kCapture, "video", "--from", "10", "--to", "40", "--size", "320x180", "--data", kDataPak, "--out", out},
        environment(), dir));
    // A temporary must have been seen first, or the check at the end that none is left would pass
    // without proving anything.
    ASSERT_TRUE(waitFor([&] { return !temporariesIn(dir).empty(); }, 120.0)) << program.errorsSoFar();
    sleepFor(1.0);
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    const ChildResult run = program.wait(60.0);
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_EQ(count(run.errors, "the connection to the display " + display + " was lost"), 1u) << run.errors;
    // The message is evaluated only when the check fails, so front() is not reached for an empty
    // list.
    EXPECT_TRUE(temporariesIn(dir).empty()) << temporariesIn(dir).front();
    EXPECT_FALSE(pathExists(out));
}

} // namespace
