// transport.h: what the author's keys do to the show's place in the music.
//
// `m3917 --author` reads key presses and hands each to pressKey with the
// modifiers held and the music time of the frame; pressKey changes the
// transport (pause, speed, loop, the digits typed so far) and says what the
// host must do: seek, pause or resume the music, change its speed. Once per
// frame the host asks loopWrap whether the loop's end was reached. The grid
// is the song's: a beat of 60000 / 135 ms (demo/cue_tables.h), a bar of four
// beats, the scene states' starts from the scene cues.
//
// Keys: Space pause/resume; Left/Right one beat, with Shift one bar, with
// Ctrl one second; PageUp/PageDown the previous/next scene state; Home the
// start; digits then Enter that scene state; `[` and `]` the loop's start and
// end at the current bar, Backspace clears it; `-` and `=` halve and double
// the speed, between 0.25x and 2x.
//
// Pure: no engine, no SDL. Key codes are the engine's (Windows virtual keys).
#pragma once

#include "demo/cue_tables.h"

#include <cstdint>
#include <optional>

namespace demo {

inline constexpr double kBeatMs = 60000.0 / kBeatsPerMinute;
inline constexpr int kBeatsPerBar = 4;
inline constexpr double kBarMs = kBeatMs * kBeatsPerBar;
inline constexpr double kSecondMs = 1000.0;
inline constexpr double kSlowestSpeed = 0.25;
inline constexpr double kFastestSpeed = 2.0;

// The keys, as the engine numbers them.
namespace keys {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kSpace = 32;
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kRight = 39;
inline constexpr int kEquals = 0xBB;
inline constexpr int kMinus = 0xBD;
inline constexpr int kOpenBracket = 0xDB;
inline constexpr int kCloseBracket = 0xDD;
} // namespace keys

// A step back from just after a grid line (where a seek forward lands, up
// to one frame late) goes to the line before it, not to the same line again.
inline constexpr double kBackSlackMs = 25.0;

struct Transport {
    bool paused = false;
    double speed = 1.0;
    std::optional<double> loopStartMs; // a bar's start
    std::optional<double> loopEndMs;   // a bar's end
    int typedState = -1;               // the digits typed so far, -1 when none
    int typedDigits = 0;

    // The loop plays when both ends are set and the end is after the start.
    bool looping() const { return loopStartMs && loopEndMs && *loopEndMs > *loopStartMs; }
};

struct TransportAction {
    std::optional<double> seekMs; // seek there (within the show)
    bool pauseChanged = false;    // paused flipped
    bool speedChanged = false;
    bool loopChanged = false;
    bool used = false; // the key is one of the transport's
};

TransportAction pressKey(Transport& transport, int key, bool shift, bool ctrl, double nowMs);

// Where to seek when the loop plays and `nowMs` has reached its end.
std::optional<double> loopWrap(const Transport& transport, double nowMs);

// The grid line `direction` (+1 or -1) steps of `stepMs` from `nowMs`: the
// first line after it, or the last one at least kBackSlackMs before it.
double gridStep(double nowMs, double stepMs, int direction);

// The start of the scene state after `nowMs` (direction +1; none past the
// last) or the last one at least kBackSlackMs before it (-1; 0 before the
// first).
std::optional<double> sceneStep(double nowMs, int direction);

// Bar and beat of a music time, both counted from 1.
struct BarBeat {
    std::int64_t bar = 1;
    int beat = 1;
};
BarBeat barBeatAt(double ms);

} // namespace demo
