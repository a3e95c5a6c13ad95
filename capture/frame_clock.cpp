// Frame times and the sheet's choice of frames: see frame_clock.h.
#include "capture/frame_clock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace capture {

std::int32_t FrameClock::position(std::int64_t index) const
{
    // As the engine reads its clock: whole milliseconds, towards zero. On the
    // grid from 0 that is an integer division, exact at any rate.
    if (baseMs == 0.0 && index >= 0) {
        const std::int64_t whole = index * 1000 * rate.den / rate.num;
        return static_cast<std::int32_t>(std::min<std::int64_t>(whole, INT_MAX));
    }
    const double t = std::trunc(ms(index));
    return static_cast<std::int32_t>(
        std::fmax(static_cast<double>(INT_MIN), std::fmin(t, static_cast<double>(INT_MAX))));
}

FrameClock frameClockFor(double startSeconds, FrameRate rate)
{
    FrameClock c;
    c.rate = rate;
    const double onGrid = startSeconds * rate.num / rate.den;
    const double whole = std::round(onGrid);
    if (std::fabs(onGrid - whole) < 1e-6) {
        c.baseMs = 0.0;
        c.firstIndex = static_cast<std::int64_t>(whole);
        c.stepStart = 0;
        return c;
    }
    c.baseMs = startSeconds * 1000.0;
    c.firstIndex = 0;
    std::int64_t k = static_cast<std::int64_t>(std::floor(onGrid));
    while (k > 0 && c.ms(-k) < 0.0)
        --k;
    c.stepStart = -k;
    return c;
}

std::int64_t framesInRange(const FrameClock& clock, std::optional<double> toSeconds, std::int32_t showEndMs)
{
    std::int64_t n = 0;
    for (std::int64_t i = clock.firstIndex;; ++i) {
        if (toSeconds && !(clock.ms(i) < *toSeconds * 1000.0 - 1e-6))
            break;
        ++n;
        if (clock.position(i) > showEndMs)
            break;
    }
    return n;
}

std::vector<SheetShot> planSheet(PulseTrack sceneTrack, const FrameClock& clock, std::int32_t showEndMs,
                                 std::int32_t settleMs, std::int32_t fadeInEndMs)
{
    struct Seen {
        std::int32_t firstPosition = 0;
        SheetShot shot;
        bool settled = false;
    };
    std::map<std::int32_t, Seen> seen;
    const std::vector<Pulse>& pulses = sceneTrack.allPulses();
    for (std::int64_t i = clock.stepStart;; ++i) {
        const std::int32_t p = clock.position(i);
        sceneTrack.evaluate(p);
        const std::int32_t state = sceneTrack.activeIndex();
        auto [it, fresh] = seen.try_emplace(state);
        Seen& s = it->second;
        // A state starts with its pulse; the one a fresh track reports before
        // any pulse (0) starts with the show.
        if (fresh)
            s.firstPosition = static_cast<std::size_t>(state) < pulses.size()
                                  ? std::min(p, pulses[static_cast<std::size_t>(state)].start)
                                  : p;
        // Until a settled frame is found, the latest frame of the state's
        // first stretch stands in.
        if (!s.settled && (fresh || s.shot.frameIndex == i - 1)) {
            s.shot = {state, i, p};
            s.settled = p >= s.firstPosition + settleMs && p >= fadeInEndMs;
        }
        if (p > showEndMs)
            break;
    }
    std::vector<SheetShot> shots;
    for (const auto& [state, s] : seen)
        shots.push_back(s.shot);
    return shots;
}

} // namespace capture
