// warm_up_plan.cpp: see warm_up_plan.h.
#include "warmup/warm_up_plan.h"

#include "demo/cue_tables.h"
#include "demo/frame_values.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::int32_t kStates = static_cast<std::int32_t>(demo::kSceneCues.size());

// Beyond this many programs only "the show keeps nothing whole" is tried
// (the search below is over every subset of them).
constexpr std::size_t kMostProgramsSearched = 12;

// The passes grouped by program, each group in the warm-up's order.
std::vector<std::vector<const WarmUpPass*>> byProgram(const std::vector<WarmUpPass>& passes)
{
    std::vector<std::vector<const WarmUpPass*>> groups;
    std::vector<std::string> names;
    for (const WarmUpPass& pass : passes) {
        // The compositing is a program of its own.
        const std::string name = pass.draws.composite ? std::string("\n") : pass.program;
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            names.push_back(name);
            groups.push_back({&pass});
        } else {
            groups[static_cast<std::size_t>(found - names.begin())].push_back(&pass);
        }
    }
    return groups;
}

void add(WarmUpShare& share, const WarmUpPass& pass)
{
    share.states |= pass.draws.states;
    share.composite = share.composite || pass.draws.composite;
}

struct Helper {
    std::vector<WarmUpShare> waves;
    std::vector<std::vector<std::size_t>> groupsInWave; // per wave, the groups it holds
    int load = 0;
};

bool holds(const std::vector<std::size_t>& groups, std::size_t group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Hands the groups' passes out a round at a time (the first pass of every
// group, then the second ...), each to the helper that finishes it soonest in
// a wave that holds nothing of its program yet. With `showTakesLast`, a
// group's last pass that no such wave can take is left to the show (counted
// in `showAfter`): after the wait it looks the group's earlier passes up and
// compiles that one, which it files under the right key. Otherwise, or for
// an earlier pass, a helper opens one more wave, which costs one more start.
void distribute(const std::vector<std::vector<const WarmUpPass*>>& groups, const std::vector<bool>& showOwns,
                std::vector<Helper>& helpers, bool showTakesLast, int& showAfter)
{
    std::size_t rounds = 0;
    for (const auto& group : groups)
        rounds = std::max(rounds, group.size());
    for (std::size_t round = 0; round < rounds; ++round) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (showOwns[g] || round >= groups[g].size())
                continue;
            const bool last = round + 1 == groups[g].size();
            Helper* best = nullptr;
            std::size_t bestWave = 0;
            int bestEnd = 0;
            for (Helper& helper : helpers) {
                std::size_t wave = 0;
                while (wave < helper.waves.size() && holds(helper.groupsInWave[wave], g))
                    ++wave;
                const bool newWave = wave == helper.waves.size() && !helper.waves.empty();
                if (newWave && showTakesLast && last)
                    continue;
                const int end = helper.load + 1 + (newWave ? 1 : 0);
                if (best == nullptr || end < bestEnd) {
                    best = &helper;
                    bestWave = wave;
                    bestEnd = end;
                }
            }
            if (best == nullptr) {
                ++showAfter;
                continue;
            }
            if (bestWave == best->waves.size()) {
                best->waves.push_back(WarmUpShare{0, false});
                best->groupsInWave.emplace_back();
            }
            add(best->waves[bestWave], *groups[g][round]);
            best->groupsInWave[bestWave].push_back(g);
            best->load = bestEnd;
        }
    }
}

} // namespace

std::vector<WarmUpPass> showWarmUpPasses()
{
    std::vector<WarmUpPass> passes;
    for (std::int32_t state = 0; state < kStates; ++state) {
        const int id = shaderIdForState(state);
        const std::string program = programNames[id];
        const bool detail = detailTextureName(state, id) != nullptr;
        auto same = std::find_if(passes.begin(), passes.end(), [&](const WarmUpPass& pass) {
            const bool passDetail = detailTextureName(pass.firstState, shaderIdForState(pass.firstState)) != nullptr;
            return pass.program == program && passDetail == detail;
        });
        if (same == passes.end())
            same = passes.insert(passes.end(), WarmUpPass{program, WarmUpShare{0, false}, state});
        same->draws.states |= std::uint64_t{1} << state;
    }
    passes.push_back(WarmUpPass{std::string(), WarmUpShare{0, true}, kStates});
    return passes;
}

WarmUpPlan planWarmUp(const std::vector<WarmUpPass>& passes, int helpers, bool showWorks)
{
    const auto groups = byProgram(passes);
    WarmUpPlan best;
    if (helpers <= 0) {
        // Nobody to share with: the show draws it all in its one warm-up.
        return best;
    }
    // The subsets of programs the show keeps whole; none while it is not
    // running.
    const std::size_t subsets =
        showWorks && groups.size() <= kMostProgramsSearched ? std::size_t{1} << groups.size() : std::size_t{1};
    int bestEnd = 0;
    for (std::size_t subset = 0; subset < subsets; ++subset) {
        std::vector<bool> showOwns(groups.size());
        int showFirst = 0;
        bool possible = true;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            showOwns[g] = ((subset >> g) & 1u) != 0;
            // The show compiles one pass of a program at most (the second
            // would be filed under a key no later start looks up).
            possible = possible && (!showOwns[g] || groups[g].size() == 1);
            showFirst += showOwns[g] ? static_cast<int>(groups[g].size()) : 0;
        }
        if (!possible)
            continue;
        std::vector<Helper> team(static_cast<std::size_t>(helpers));
        int showAfter = 0;
        distribute(groups, showOwns, team, showWorks, showAfter);
        int helpersEnd = 0;
        for (const Helper& helper : team)
            helpersEnd = std::max(helpersEnd, helper.load);
        const int end = std::max(showFirst, helpersEnd) + showAfter;
        if (subset != 0 && end >= bestEnd)
            continue;
        bestEnd = end;
        best = WarmUpPlan{};
        for (const Helper& helper : team) {
            if (!helper.waves.empty())
                best.helpers.push_back(helper.waves);
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const WarmUpPass* pass : groups[g]) {
                if (showOwns[g])
                    add(best.showFirst, *pass);
            }
        }
    }
    return best;
}

std::string formatWave(const WarmUpShare& wave)
{
    std::string text;
    for (std::int32_t state = 0; state < kStates; ++state) {
        if (((wave.states >> state) & 1u) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += std::to_string(state);
    }
    if (wave.composite)
        text += text.empty() ? "c" : ",c";
    return text;
}

bool parseWave(const std::string& text, WarmUpShare& wave)
{
    WarmUpShare parsed{0, false};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item == "c") {
            if (parsed.composite)
                return false;
            parsed.composite = true;
        } else {
            if (item.empty() || item.size() > 2 || item.find_first_not_of("0123456789") != std::string::npos)
                return false;
            const int state = std::atoi(item.c_str());
            if (state >= kStates)
                return false;
            const std::uint64_t bit = std::uint64_t{1} << state;
            if ((parsed.states & bit) != 0)
                return false;
            parsed.states |= bit;
        }
        at = comma + 1;
        if (comma + 1 == text.size())
            return false; // a trailing comma
    }
    if (parsed.states == 0 && !parsed.composite)
        return false;
    wave = parsed;
    return true;
}

int helperLimitFromSetting(const char* text)
{
    if (text == nullptr)
        return -1;
    const std::string value(text);
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        return -2;
    return std::atoi(value.c_str());
}
