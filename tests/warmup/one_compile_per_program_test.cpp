// One driver compile per scene program, on real Mesa with the build's
// data.pak: a helper draws each program in a state with a detail image (or
// without one), then a second helper, a fresh start on the same driver
// cache, draws each program in a state of the other kind. llvmpipe compiles
// a program anew for each kind of texture bound; the second start must find
// every program in the cache and file no pass of its own (with nothing bound
// in the states without a detail image it filed a second machine code of
// every such program, about a second of compiling each on a cold start).
#include "demo/cue_tables.h"
#include "cache_files.h"
#include "demo/frame_values.h"
#include "warmup/warm_up_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <spawn.h>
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

constexpr std::int32_t kStates = static_cast<std::int32_t>(demo::kSceneCues.size());

// Runs the helper drawing `wave` at 640 x 360 and waits: its exit status
// (-1 when it did not exit normally); what it said goes to `output`.
int runHelper(const WarmUpShare& wave, const fs::path& output)
{
    std::vector<std::string> args{M3917_WARM_CACHE_PROGRAM, "--size", "640x360",       "--data",
                                  M3917_DATA_PAK,           "--wave", formatWave(wave)};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Per program, the first state that draws it with a detail image and the
// first that draws it without one (-1: none).
struct ProgramStates {
    std::int32_t withDetail = -1;
    std::int32_t withoutDetail = -1;
};

std::map<std::string, ProgramStates> statesByProgram()
{
    std::map<std::string, ProgramStates> programs;
    for (std::int32_t state = 0; state < kStates; ++state) {
        const int id = shaderIdForState(state);
        ProgramStates& p = programs[programNames[id]];
        std::int32_t& first = detailTextureName(state, id) != nullptr ? p.withDetail : p.withoutDetail;
        if (first < 0)
            first = state;
    }
    return programs;
}

struct Order {
    const char* name;
    bool detailFirst; // the first start draws the states with a detail image
};

void PrintTo(const Order& order, std::ostream* out)
{
    *out << order.name;
}

class OneCompilePerProgram : public testing::TestWithParam<Order> {
protected:
    void SetUp() override
    {
        cache_ = scratch("one-compile-cache");
        ::setenv("MESA_SHADER_CACHE_DIR", cache_.c_str(), 1);
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        output_ = cache_.parent_path() / ("one-compile-helper-" + std::to_string(::getpid()) + ".txt");
    }
    void TearDown() override
    {
        fs::remove_all(cache_);
        fs::remove(output_);
    }
    fs::path cache_;
    fs::path output_;
};

TEST_P(OneCompilePerProgram, ASecondStartDrawingTheOtherKindOfStateFilesNothing)
{
    // One state per program in each start: a start compiles a program once.
    WarmUpShare first{0, false};
    WarmUpShare second{0, false};
    int bothKinds = 0;
    for (const auto& [program, states] : statesByProgram()) {
        if (states.withDetail < 0 || states.withoutDetail < 0)
            continue;
        ++bothKinds;
        const std::int32_t a = GetParam().detailFirst ? states.withDetail : states.withoutDetail;
        const std::int32_t b = GetParam().detailFirst ? states.withoutDetail : states.withDetail;
        first.states |= std::uint64_t{1} << a;
        second.states |= std::uint64_t{1} << b;
    }
    ASSERT_GE(bothKinds, 3) << "the show no longer draws programs both with and without a detail image";

    ASSERT_EQ(runHelper(first, output_), 0) << textOf(output_);
    const std::set<std::string> filed = passCodeFilesUnder(cache_);
    EXPECT_GE(filed.size(), static_cast<std::size_t>(bothKinds)) << "the first start compiled too little";

    ASSERT_EQ(runHelper(second, output_), 0) << textOf(output_);
    std::string added;
    for (const std::string& file : passCodeFilesUnder(cache_)) {
        if (filed.count(file) == 0)
            added += " " + file + " (" + std::to_string(fs::file_size(cache_ / file)) + " bytes)";
    }
    EXPECT_EQ(added, "") << "states [" << formatWave(second) << "] compiled their programs again after states ["
                         << formatWave(first) << "]";
}

INSTANTIATE_TEST_SUITE_P(Orders, OneCompilePerProgram,
                         testing::Values(Order{"DetailImageFirst", true}, Order{"NoDetailImageFirst", false}),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

} // namespace
