// The pass queue at Play, on real Mesa with the build's data.pak: a helper
// started with --queue draws only the passes it reads from its standard
// input, and the show, once it has drawn its own share, takes the passes
// its helper has not begun from that queue (a stand-in helper takes one
// pass and then sits still: the show must empty its queue).
#include "warmup/cache_warmer.h"
#include "cache_files.h"

#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "host/show_startup.h"
#include "setup/display_settings.h"
#include "warmup/warm_up_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using warmuptest::passCodeFilesUnder;
using warmuptest::scratch;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

std::string textOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The index in showWarmUpPasses of the pass that draws `state` (-1 for the
// compositing's).
int passIndex(int state)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const WarmUpShare& draws = passes[p].draws;
        if (state < 0 ? draws.composite : ((draws.states >> state) & 1u) != 0)
            return static_cast<int>(p);
    }
    return -2;
}

// Runs the helper on the cache at `cache` with `args`, its standard input
// a pipe holding `input` (closed after it); the exit status, -1 when it did
// not exit normally. What it said goes to `output`.
int runHelper(const fs::path& cache, std::vector<std::string> args, const std::string& input, const fs::path& output)
{
    ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    args.insert(args.begin(), {M3917_WARM_CACHE_PROGRAM, "--size",
                               std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data", M3917_DATA_PAK});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const bool written = ::write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = written ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PassQueue : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch("pass-queue");
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }
    void TearDown() override
    {
        stopCacheWarmers();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

struct QueueCase {
    const char* name;
    std::vector<int> queued; // states whose passes are queued (-1: the compositing)
    std::string alikeWave;   // a wave drawing just those passes
};

void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelperQueue : public PassQueue, public testing::WithParamInterface<QueueCase> {};

// The helper's wave holds three passes. What it files with an empty queue
// is its start (the programs it links); with passes queued it files that
// and the code of just those passes, as a helper drawing only them does.
TEST_P(HelperQueue, DrawsOnlyThePassesItReads)
{
    const QueueCase& c = GetParam();
    std::string input;
    for (const int state : c.queued) {
        const int index = passIndex(state);
        ASSERT_GE(index, 0) << "state " << state;
        input.push_back(static_cast<char>(index));
    }
    const fs::path output = dir_ / "helper.txt";
    const std::vector<std::string> wave{"--queue", "--wave", "0,5,c"};
    ASSERT_EQ(runHelper(dir_ / "start", wave, "", output), 0) << textOf(output);
    ASSERT_EQ(runHelper(dir_ / "alike", {"--wave", c.alikeWave}, "", output), 0) << textOf(output);
    ASSERT_EQ(runHelper(dir_ / "queued", wave, input, output), 0) << textOf(output);

    std::set<std::string> expected = passCodeFilesUnder(dir_ / "start");
    const std::set<std::string> alike = passCodeFilesUnder(dir_ / "alike");
    expected.insert(alike.begin(), alike.end());
    ASSERT_GT(expected.size(), passCodeFilesUnder(dir_ / "start").size()) << "the queued passes filed nothing";
    EXPECT_EQ(passCodeFilesUnder(dir_ / "queued"), expected);
}

INSTANTIATE_TEST_SUITE_P(Queues, HelperQueue,
                         testing::Values(QueueCase{"OneScenePass", {5}, "5"},
                                         QueueCase{"SceneAndCompositing", {0, -1}, "0,c"}),
                         [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// The stand-in helper, this test program started again with
// M3917_PASS_QUEUE_STAND_IN naming a directory: it takes one pass from its
// queue (written to "took"), then sits still, looking at how much its queue
// holds, until someone else has emptied it; then it says so ("emptied") and
// ends well. Left with passes in its queue it sits until the show ends it.
void runStandInHelper(const fs::path& dir)
{
    std::string took;
    char byte = 0;
    if (::read(0, &byte, 1) == 1)
        took.push_back(byte);
    std::ofstream(dir / "took") << took;
    for (;;) {
        int queued = 0;
        if (::ioctl(0, FIONREAD, &queued) != 0 || queued == 0)
            break;
        ::usleep(10 * 1000);
    }
    std::ofstream(dir / "emptied") << "yes";
}

const bool kStandIn = [] {
    const char* dir = std::getenv("M3917_PASS_QUEUE_STAND_IN");
    if (dir == nullptr)
        return false;
    runStandInHelper(dir);
    std::_Exit(0);
}();

// The stand-in takes a pass and then sits still for as long as the show's
// own share takes: the show, its share drawn, takes the rest.
TEST_F(PassQueue, TheShowTakesThePassesItsHelperHasNotBegun)
{
    ASSERT_FALSE(kStandIn);
    ::setenv("M3917_PASS_QUEUE_STAND_IN", dir_.c_str(), 1);
    ::setenv("MESA_SHADER_CACHE_DIR", (dir_ / "cache").c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const WarmUpTarget target{kWidth, kHeight, false, M3917_DATA_PAK};
    const int started = startPlayWarmers(target, 1, self.c_str());
    ::unsetenv("M3917_PASS_QUEUE_STAND_IN");
    ASSERT_EQ(started, 1);

    static DisplaySettings settings([](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight), 32, 60};
        return true;
    });
    installDisplaySettings(&settings);
    lumarack::setArchiveOverride(M3917_DATA_PAK);
    lumarack::enableDrivenMode();
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    startShow(settings);
    shutDownShow(0);

    ASSERT_TRUE(fs::exists(dir_ / "took")) << "the stand-in did not run";
    EXPECT_EQ(fs::file_size(dir_ / "took"), 1u) << "the helper was given no queue";
    EXPECT_TRUE(fs::exists(dir_ / "emptied")) << "the show left its helper passes it had not begun";
}

} // namespace
