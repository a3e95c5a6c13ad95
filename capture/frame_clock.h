// frame_clock.h: which music time each captured frame is drawn at, how many
// frames a range holds, and which frames the contact sheet shows.
//
// Pure arithmetic, no engine calls. A capture steps the show at a fixed frame
// rate, as a live run at that rate would: frame i of a range that starts at S
// seconds is drawn at S + i / fps, with a frame time of 1 / fps, and every
// frame before it (S - k / fps, back to 0) is stepped without being drawn.
// When S lies on the frame grid that starts at 0 (S * fps whole), frames are
// numbered on that grid and their times computed from 0, so that a frame
// reached from any starting point gets bit for bit the same time.
//
// The rate is a ratio num/den (30000/1001 included): frame i's offset is
// i * 1000 * den / num ms, from one integer product and one division, never
// a sum of steps, so frame 100000 is as exact as frame 1.
#pragma once

#include "demo/pulse_track.h"
#include "capture/capture_options.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

struct FrameClock {
    FrameRate rate;
    double baseMs = 0.0;         // music time of frame index 0
    std::int64_t firstIndex = 0; // index of the range's first frame
    std::int64_t stepStart = 0;  // first index stepped at all (time >= 0)

    // index * 1000 * den / num, with one rounding.
    double offsetMs(std::int64_t index) const
    {
        return static_cast<double>(index * 1000 * rate.den) / static_cast<double>(rate.num);
    }
    double ms(std::int64_t index) const { return baseMs + offsetMs(index); }
    // What lrkGetModulePosition answers for that frame.
    std::int32_t position(std::int64_t index) const;
    float frameSeconds() const { return static_cast<float>(static_cast<double>(rate.den) / rate.num); }
};

FrameClock frameClockFor(double startSeconds, FrameRate rate);

// Frames of the range from clock.firstIndex on: those before `toSeconds`
// (all when none), and never past the show's last frame, the first whose
// position is above `showEndMs` (that one is still drawn, as live).
std::int64_t framesInRange(const FrameClock& clock, std::optional<double> toSeconds, std::int32_t showEndMs);

// One contact-sheet picture: a scene state and the frame that shows it.
struct SheetShot {
    std::int32_t state = 0;
    std::int64_t frameIndex = 0;
    std::int32_t position = 0; // ms
};

// Walks the show's frames from 0 (clock.baseMs must be 0) through its last
// frame, evaluating a copy of the scene track as the frames do, and picks for
// every state that becomes active the first frame of its first stretch that is
// at least `settleMs` past the start of the state's pulse (the show's start
// for the state a fresh track reports) and past the fade-in (`fadeInEndMs`);
// a stretch that ends sooner gives its last frame. Ordered by state.
std::vector<SheetShot> planSheet(PulseTrack sceneTrack, const FrameClock& clock, std::int32_t showEndMs,
                                 std::int32_t settleMs, std::int32_t fadeInEndMs);

} // namespace capture
