// warm_up_plan.cpp: see warm_up_plan.h.
#include "warmup/warm_up_plan.h"

#include "demo/cue_tables.h"
#include "demo/frame_values.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::int32_t kStates = static_cast<std::int32_t>(demo::kSceneCues.size());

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
    int waveCost = 1; // what one more wave costs, in passes
};

bool holds(const std::vector<std::size_t>& groups, std::size_t group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Hands the groups' passes out a round at a time (the first pass of every
// group, then the second ...), each to the one that finishes it soonest in a
// wave that holds nothing of its program yet; one may open one more wave for
// it, which costs a helper one more start (the show only makes its programs
// anew, which costs next to nothing).
void distribute(const std::vector<std::vector<const WarmUpPass*>>& groups, std::vector<Helper>& team)
{
    std::size_t rounds = 0;
    for (const auto& group : groups)
        rounds = std::max(rounds, group.size());
    for (std::size_t round = 0; round < rounds; ++round) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (round >= groups[g].size())
                continue;
            Helper* best = nullptr;
            std::size_t bestWave = 0;
            int bestEnd = 0;
            for (Helper& helper : team) {
                std::size_t wave = 0;
                while (wave < helper.waves.size() && holds(helper.groupsInWave[wave], g))
                    ++wave;
                const bool newWave = wave == helper.waves.size() && !helper.waves.empty();
                const int end = helper.load + 1 + (newWave ? helper.waveCost : 0);
                if (best == nullptr || end < bestEnd) {
                    best = &helper;
                    bestWave = wave;
                    bestEnd = end;
                }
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
        const std::string program = programNames[shaderIdForState(state)];
        auto same =
            std::find_if(passes.begin(), passes.end(), [&](const WarmUpPass& pass) { return pass.program == program; });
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
    WarmUpPlan plan;
    if (helpers <= 0) {
        // Nobody to share with: the show draws it all in its one warm-up.
        return plan;
    }
    std::vector<Helper> team(static_cast<std::size_t>(helpers));
    if (showWorks) {
        // The show last, so that a tie goes to a helper (the show's own
        // start takes about as long as a helper's).
        Helper show;
        show.waveCost = 0;
        team.push_back(show);
    }
    distribute(groups, team);
    for (int h = 0; h < helpers; ++h) {
        if (!team[static_cast<std::size_t>(h)].waves.empty())
            plan.helpers.push_back(team[static_cast<std::size_t>(h)].waves);
    }
    if (showWorks && !team.back().waves.empty()) {
        const Helper& show = team.back();
        plan.showFirst = show.waves.front();
        plan.showLater.assign(show.waves.begin() + 1, show.waves.end());
        for (const auto& groupsInWave : show.groupsInWave) {
            for (const std::size_t g : groupsInWave)
                plan.showRemakes = plan.showRemakes || groups[g].size() > 1;
        }
    }
    return plan;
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
