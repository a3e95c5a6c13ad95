// The author's transport keys: see transport.h.
#include "demo/transport.h"

#include <algorithm>
#include <cmath>

namespace demo {

double gridStep(double nowMs, double stepMs, int direction)
{
    // The 1e-9 counts a time rounded to just under a line as on it: with 500 ms steps, 1000 leads
    // to 1500.
    if (direction > 0)
        return (std::floor(nowMs / stepMs + 1e-9) + 1.0) * stepMs;
    // Within kBackSlackMs after a line this picks the line before it, so a second press soon after
    // the first still moves back.
    const double line = std::floor((nowMs - kBackSlackMs) / stepMs + 1e-9) * stepMs;
    return std::max(line, 0.0);
}

std::optional<double> sceneStep(double nowMs, int direction)
{
    if (direction > 0) {
        // Returns the first later start in table order, so the cues must be sorted by start; the
        // backward search takes the largest instead.
        for (const CueSpan& cue : kSceneCues)
            if (cue.start > nowMs)
                return static_cast<double>(cue.start);
        return std::nullopt;
    }
    double found = 0.0;
    for (const CueSpan& cue : kSceneCues)
        if (cue.start <= nowMs - kBackSlackMs)
            found = std::max(found, static_cast<double>(cue.start));
    return found;
}

BarBeat barBeatAt(double ms)
{
    // Beats count from 0, bars and beats from 1: at four beats to a bar, beat 137 reads as bar 35,
    // beat 2.
    const std::int64_t beats = static_cast<std::int64_t>(std::floor(std::max(ms, 0.0) / kBeatMs + 1e-9));
    return {beats / kBeatsPerBar + 1, static_cast<int>(beats % kBeatsPerBar) + 1};
}

std::optional<double> loopWrap(const Transport& transport, double nowMs)
{
    if (!transport.looping() || nowMs < *transport.loopEndMs)
        return std::nullopt;
    return transport.loopStartMs;
}

TransportAction pressKey(Transport& transport, int key, bool shift, bool ctrl, double nowMs)
{
    TransportAction action;
    action.used = true;
    // Digits gather a state number; any other key but Enter drops it.
    if (key >= '0' && key <= '9') {
        if (transport.typedDigits < 3) {
            // The max turns the -1 of "nothing typed" into 0, so 2 then 0 gives 2, then 20. A
            // fourth digit is swallowed.
            transport.typedState = std::max(transport.typedState, 0) * 10 + (key - '0');
            ++transport.typedDigits;
        }
        return action;
    }
    // Copied before the reset because Enter still needs the number below.
    const int typed = transport.typedState;
    transport.typedState = -1;
    transport.typedDigits = 0;

    const double currentBar = std::floor(nowMs / kBarMs + 1e-9) * kBarMs;
    switch (key) {
    case keys::kSpace:
        transport.paused = !transport.paused;
        action.pauseChanged = true;
        break;
    case keys::kLeft:
    case keys::kRight: {
        const int direction = key == keys::kRight ? 1 : -1;
        if (ctrl)
            action.seekMs = std::max(nowMs + direction * kSecondMs, 0.0);
        else
            action.seekMs = gridStep(nowMs, shift ? kBarMs : kBeatMs, direction);
        break;
    }
    case keys::kPageUp: action.seekMs = sceneStep(nowMs, -1); break;
    case keys::kPageDown: action.seekMs = sceneStep(nowMs, 1); break;
    case keys::kHome: action.seekMs = 0.0; break;
    case keys::kEnter:
        // With nothing typed, or a number past the last cue, Enter counts as used but seeks
        // nowhere.
        if (typed >= 0 && typed < static_cast<int>(kSceneCues.size()))
            action.seekMs = static_cast<double>(kSceneCues[static_cast<std::size_t>(typed)].start);
        break;
    case keys::kOpenBracket:
        transport.loopStartMs = currentBar;
        action.loopChanged = true;
        break;
    case keys::kCloseBracket:
        // The end of the current bar, so both brackets pressed within one bar loop exactly that
        // bar.
        transport.loopEndMs = currentBar + kBarMs;
        action.loopChanged = true;
        break;
    case keys::kBackspace:
        transport.loopStartMs.reset();
        transport.loopEndMs.reset();
        action.loopChanged = true;
        break;
    case keys::kMinus:
    case keys::kEquals: {
        const double speed = std::clamp(key == keys::kMinus ? transport.speed / 2.0 : transport.speed * 2.0,
                                        kSlowestSpeed, kFastestSpeed);
        // At either speed limit the clamp returns the old speed, so no change is reported.
        action.speedChanged = speed != transport.speed;
        transport.speed = speed;
        break;
    }
    default: action.used = false; break;
    }
    return action;
}

} // namespace demo
