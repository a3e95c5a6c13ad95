// How the warm-up is shared out: the show's passes cover every state once; no
// helper wave ever holds two passes of one program (the driver would file the
// second under a key no start looks up); the show's share is one wave of its
// own, after which it makes its programs anew when it holds part of a
// program, and keeps the show's processor as busy as a helper's; and the
// helpers' command line carries a wave unchanged or is refused.
#include "warmup/warm_up_plan.h"

#include "demo/cue_tables.h"
#include "demo/frame_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

constexpr std::int32_t kStates = static_cast<std::int32_t>(demo::kSceneCues.size());

bool drawsState(const WarmUpShare& share, std::int32_t state)
{
    return ((share.states >> state) & 1u) != 0;
}

// Which passes of `passes` a share draws; a share must draw a pass whole.
std::vector<std::size_t> passesIn(const std::vector<WarmUpPass>& passes, const WarmUpShare& share)
{
    std::vector<std::size_t> found;
    std::uint64_t seen = 0;
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const WarmUpShare& draws = passes[p].draws;
        const std::uint64_t common = draws.states & share.states;
        const bool composite = draws.composite && share.composite;
        if (common == 0 && !composite)
            continue;
        EXPECT_EQ(common, draws.states) << "pass " << p << " is split between shares";
        found.push_back(p);
        seen |= common;
    }
    EXPECT_EQ(seen, share.states) << "the share draws states of no pass";
    return found;
}

std::string programOf(const WarmUpPass& pass)
{
    return pass.draws.composite ? std::string("(compositing)") : pass.program;
}

// Checks the plan's rules and returns, per pass, who draws it first: the
// helper's index, -1 for the show's first share, -2 for the show after the
// wait (what no helper took).
std::vector<int> checkPlan(const std::vector<WarmUpPass>& passes, const WarmUpPlan& plan, int helpers, bool showWorks)
{
    std::vector<int> owner(passes.size(), -2);
    EXPECT_LE(plan.helpers.size(), static_cast<std::size_t>(std::max(helpers, 0)));
    for (std::size_t h = 0; h < plan.helpers.size(); ++h) {
        EXPECT_FALSE(plan.helpers[h].empty()) << "helper " << h << " is started with nothing to do";
        for (const WarmUpShare& wave : plan.helpers[h]) {
            std::set<std::string> programs;
            for (const std::size_t p : passesIn(passes, wave)) {
                EXPECT_TRUE(programs.insert(programOf(passes[p])).second)
                    << "helper " << h << " draws two passes of " << programOf(passes[p]) << " in one wave";
                EXPECT_EQ(owner[p], -2) << "pass " << p << " is drawn twice";
                owner[p] = static_cast<int>(h);
            }
        }
    }
    std::vector<WarmUpShare> showWaves{plan.showFirst};
    showWaves.insert(showWaves.end(), plan.showLater.begin(), plan.showLater.end());
    for (const WarmUpShare& wave : showWaves) {
        std::set<std::string> programs;
        for (const std::size_t p : passesIn(passes, wave)) {
            EXPECT_TRUE(showWorks) << "the show is given work while it is not running";
            EXPECT_TRUE(programs.insert(programOf(passes[p])).second)
                << "the show draws two passes of " << programOf(passes[p]) << " in one wave";
            EXPECT_EQ(owner[p], -2) << "pass " << p << " is drawn twice";
            owner[p] = -1;
        }
    }
    if (!plan.showLater.empty()) {
        EXPECT_TRUE(plan.showRemakes) << "the show's later waves would look passes up with compiled programs";
    }
    for (std::size_t p = 0; p < passes.size(); ++p) {
        if (!showWorks && helpers > 0) {
            EXPECT_GE(owner[p], 0) << "pass " << p << " is left out while the dialog is open";
        }
        for (std::size_t q = 0; q < passes.size(); ++q) {
            if (q == p || programOf(passes[p]) != programOf(passes[q]))
                continue;
            // The show compiles one pass of a program at most: one it starts
            // on before the wait is the program's only pass, or the show
            // makes its programs anew before it looks the others up; one
            // after the wait is its last, with every earlier one from a
            // helper.
            if (owner[p] == -1) {
                EXPECT_TRUE(plan.showRemakes) << programOf(passes[p])
                                              << " has more passes than the one the show starts on, and the show "
                                                 "would look them up with the program it compiled";
            }
            if (owner[p] == -2 && helpers > 0) {
                EXPECT_GE(owner[q], 0) << "the show compiles two passes of " << programOf(passes[p]);
                EXPECT_LT(passes[q].firstState, passes[p].firstState)
                    << "the show would compile " << programOf(passes[p]) << " before looking up a helper's pass";
            }
        }
    }
    return owner;
}

// The show's wait ends with the busiest helper; counted in passes, plus one
// per extra start.
int helpersEnd(const std::vector<WarmUpPass>& passes, const WarmUpPlan& plan)
{
    int end = 0;
    for (const auto& waves : plan.helpers) {
        int load = static_cast<int>(waves.size()) - 1;
        for (const WarmUpShare& wave : waves)
            load += static_cast<int>(passesIn(passes, wave).size());
        end = std::max(end, load);
    }
    return end;
}

// The driver compiles a scene program once for every state that draws it
// (a state without a detail image binds a blank one of the images' kind), so
// the warm-up has one pass per program and the compositing.
TEST(WarmUpPasses, CoverEveryStateOnceWithOnePassPerProgram)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    ASSERT_FALSE(passes.empty());
    std::uint64_t covered = 0;
    std::map<std::string, int> perProgram;
    for (const WarmUpPass& pass : passes) {
        if (pass.draws.composite) {
            EXPECT_EQ(pass.draws.states, 0u);
            EXPECT_EQ(&pass, &passes.back()) << "the warm-up draws the compositing last";
            continue;
        }
        ASSERT_NE(pass.draws.states, 0u);
        EXPECT_EQ(covered & pass.draws.states, 0u) << "a state is in two passes";
        covered |= pass.draws.states;
        EXPECT_TRUE(drawsState(pass.draws, pass.firstState));
        ++perProgram[pass.program];
        for (std::int32_t state = 0; state < kStates; ++state) {
            if (!drawsState(pass.draws, state))
                continue;
            EXPECT_GE(state, pass.firstState);
            EXPECT_EQ(pass.program, programNames[shaderIdForState(state)]) << "state " << state;
        }
    }
    EXPECT_EQ(covered, (std::uint64_t{1} << kStates) - 1) << "a state is in no pass";
    for (const auto& [program, count] : perProgram)
        EXPECT_EQ(count, 1) << program << " has " << count << " passes";
    std::set<std::string> programs(std::begin(programNames), std::end(programNames));
    EXPECT_EQ(perProgram.size(), programs.size()) << "a program the show draws has no pass";
    for (std::size_t p = 1; p < passes.size(); ++p)
        EXPECT_LT(passes[p - 1].firstState, passes[p].firstState) << "passes out of the warm-up's order";
    // "raymarch" (ids 0 and 6) is drawn without a detail image in state 0 and
    // with one in state 1: one pass that holds both.
    EXPECT_EQ(passes[0].program, "raymarch");
    EXPECT_TRUE(drawsState(passes[0].draws, 0));
    EXPECT_TRUE(drawsState(passes[0].draws, 1));
}

TEST(WarmUpPlan, KeepsOnePassOfAProgramPerWaveForAnyNumberOfHelpers)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    for (const bool showWorks : {true, false}) {
        for (const int helpers : {0, 1, 2, 3, 5, 8, 15, 40}) {
            SCOPED_TRACE(testing::Message() << helpers << " helpers, " << (showWorks ? "at Play" : "dialog"));
            const WarmUpPlan plan = planWarmUp(passes, helpers, showWorks);
            checkPlan(passes, plan, helpers, showWorks);
            if (helpers == 0) {
                EXPECT_TRUE(plan.helpers.empty());
            }
        }
    }
}

TEST(WarmUpPlan, EnoughHelpersDrawOnePassEachAndLeaveTheShowNothing)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    const WarmUpPlan plan = planWarmUp(passes, static_cast<int>(passes.size()) + 4, true);
    const std::vector<int> owner = checkPlan(passes, plan, static_cast<int>(passes.size()) + 4, true);
    EXPECT_EQ(plan.helpers.size(), passes.size());
    EXPECT_EQ(helpersEnd(passes, plan), 1);
    EXPECT_TRUE(std::all_of(owner.begin(), owner.end(), [](int o) { return o >= 0; }));
}

TEST(WarmUpPlan, OneHelperAtPlayShortensTheShowsOwnWork)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    const WarmUpPlan plan = planWarmUp(passes, 1, true);
    const std::vector<int> owner = checkPlan(passes, plan, 1, true);
    ASSERT_EQ(plan.helpers.size(), 1u);
    const int first = static_cast<int>(std::count(owner.begin(), owner.end(), -1));
    const int after = static_cast<int>(std::count(owner.begin(), owner.end(), -2));
    EXPECT_GT(first, 0) << "the show would sit idle while the helper compiles";
    // The show's start waits for the longer of its first share and the
    // helper, then does the rest: shorter than doing every pass alone.
    const int end = std::max(first, helpersEnd(passes, plan)) + after;
    EXPECT_LT(end, static_cast<int>(passes.size())) << "first " << first << ", after " << after;
}

// At Play the show is one more worker: every pass is someone's before the
// wait (nothing is left for the show to compile alone after it), and the
// show's share ends about when the busiest helper's does, so that neither
// the show's processor nor a helper's idles on the other (on two cores, one
// helper, the show used to wait for it with its own core idle).
TEST(WarmUpPlan, AtPlayTheShowsShareKeepsItsProcessorAsBusyAsAHelpers)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    for (const int helpers : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << helpers << " helpers");
        const WarmUpPlan plan = planWarmUp(passes, helpers, true);
        const std::vector<int> owner = checkPlan(passes, plan, helpers, true);
        EXPECT_EQ(std::count(owner.begin(), owner.end(), -2), 0) << "passes are left for after the wait";
        const int show = static_cast<int>(std::count(owner.begin(), owner.end(), -1)) + (plan.showRemakes ? 1 : 0);
        const int busiest = helpersEnd(passes, plan);
        EXPECT_LE(std::abs(show - busiest), 2) << "the show's share " << show << ", the busiest helper " << busiest;
        // No worker has more than its fair part and a start to spare.
        const int fair = (static_cast<int>(passes.size()) + helpers) / (helpers + 1) + 2;
        EXPECT_LE(std::max(show, busiest), fair);
    }
}

TEST(WarmUpPlan, TheDialogsHelpersTakeAProgramsLaterPassesInLaterWaves)
{
    // Three programs of three passes each and two helpers: one wave cannot
    // hold a program twice, so each helper needs more than one.
    std::vector<WarmUpPass> passes;
    for (std::int32_t state = 0; state < 9; ++state)
        passes.push_back(
            WarmUpPass{"p" + std::to_string(state % 3), WarmUpShare{std::uint64_t{1} << state, false}, state});
    const WarmUpPlan plan = planWarmUp(passes, 2, false);
    checkPlan(passes, plan, 2, false);
    ASSERT_EQ(plan.helpers.size(), 2u);
    // Nine passes, at most three to a wave: five and four passes in two
    // waves each is the best there is (six and five, a wave's start
    // counted as one).
    EXPECT_EQ(plan.helpers[0].size() + plan.helpers[1].size(), 4u);
    EXPECT_EQ(helpersEnd(passes, plan), 6);
}

TEST(WarmUpWave, RoundTripsOnTheCommandLineAndRefusesAnythingElse)
{
    for (const WarmUpShare& wave : {WarmUpShare{1, false}, WarmUpShare{0, true}, WarmUpShare{0b1011001, true},
                                    WarmUpShare{(std::uint64_t{1} << kStates) - 1, true}}) {
        WarmUpShare back{0, false};
        const std::string text = formatWave(wave);
        ASSERT_TRUE(parseWave(text, back)) << text;
        EXPECT_EQ(back.states, wave.states) << text;
        EXPECT_EQ(back.composite, wave.composite) << text;
    }
    EXPECT_EQ(formatWave(WarmUpShare{0b1011001, true}), "0,3,4,6,c");
    for (const std::string& bad :
         {std::string(), std::string(","), std::string("1,"), std::string(",1"), std::string("1,,2"),
          std::string("c,c"), std::string("3,3"), std::to_string(kStates), std::string("64"), std::string("-1"),
          std::string("1 "), std::string("x"), std::string("1,c2"), std::string("100")}) {
        WarmUpShare wave{5, false};
        EXPECT_FALSE(parseWave(bad, wave)) << '"' << bad << '"';
        EXPECT_EQ(wave.states, 5u) << "a refused wave is left as it was";
    }
}

TEST(WarmUpHelperSetting, ReadsAWholeNumberAndTellsNoSettingFromABadOne)
{
    const struct {
        const char* text;
        int limit;
    } cases[] = {
        {nullptr, -1}, {"0", 0},   {"1", 1},   {"14", 14}, {"007", 7},  {"", -2},  {" 2", -2},
        {"2 ", -2},    {"-1", -2}, {"+3", -2}, {"2x", -2}, {"1.5", -2}, {"x", -2}, {"9999999", -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helperLimitFromSetting(c.text), c.limit) << (c.text != nullptr ? c.text : "(unset)");
}

} // namespace
