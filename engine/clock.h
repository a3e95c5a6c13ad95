// clock.h: the arithmetic of the music clock, free of SDL and threads so it can
// be tested on its own.
//
// The music module feeds it two kinds of facts: the audio callback's reports
// ("by wall time T the device had been handed F frames") and seeks ("the song
// now stands at P ms"). Once per frame the module asks for the position at the
// frame's wall time. With a device the answer is the sample position being
// heard: frames handed over, less the device's latency, interpolated by wall
// time since the report and never past the frames handed over. Callback
// jitter is smoothed away: the answer runs at wall speed, nudged towards the
// reported position by at most `maxSlew` of the frame time, so it never steps
// by a whole buffer and never drifts from the samples played. After a seek
// (and at the start of play) it waits at the new position until the device's
// report says the new samples are being heard. A device that
// stops calling back does not freeze the show: the answer goes on at wall
// speed, and waits for the sound when it resumes. It never runs backwards
// except on a seek. Without a device (`deviceClock` false) the
// answer is a plain wall clock started at the last seek.
//
// It does not lock anything: the caller hands it copies of what the audio
// thread published. Times are seconds of a steady wall clock; positions are
// milliseconds of the song; frames are sample frames at `sampleRate`.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <cstdint>

namespace lumarack {

class PlaybackClock {
public:
    struct Params {
        double sampleRate = 44100.0;
        // Time from a frame's hand-over to the device until it is heard.
        double latencySeconds = 0.0;
        // Largest speed correction, as a fraction of wall speed (0.05: the
        // clock runs between 95 % and 105 % of wall speed while it catches up).
        double maxSlew = 0.05;
        // Time constant with which an error is worked off.
        double correctionSeconds = 0.25;
        // An error larger than this is not smoothed: behind, the clock jumps to
        // the device; ahead, it waits for the device.
        double snapSeconds = 0.1;
        // No report for this long means the device has stalled: the clock
        // goes on by wall time instead of freezing the show.
        double stallSeconds = 0.25;
        bool deviceClock = true;
    };

    PlaybackClock() : PlaybackClock(Params{}) {}
    explicit PlaybackClock(const Params& params);

    // The song stands at `positionMs` at wall time `wallSeconds`; also the
    // start of play. Reports from before the seek must not be passed in
    // afterwards (the module tags them with a seek generation).
    void seek(double positionMs, double wallSeconds);

    // The audio callback had handed `framesHanded` frames of the song (its
    // cursor after the buffer it just filled) at `wallSeconds`.
    void report(std::int64_t framesHanded, double wallSeconds);

    // The smoothed position at `wallSeconds` (ms, never negative); call once
    // per frame with non-decreasing times. Moves the smoothing state on.
    double sample(double wallSeconds);

    // Where the clock would stand at `wallSeconds` without moving any state:
    // the last sample carried on at wall speed. Used to seek relative to now.
    double peek(double wallSeconds) const;

    // The device's position as last reported, interpolated to `wallSeconds`
    // but never past the frames handed over (ms, never negative), before
    // smoothing. Without a device, the wall clock.
    double rawPosition(double wallSeconds) const;

    const Params& params() const { return params_; }

private:
    Params params_;
    // The last seek: position and when.
    double seekMs_ = 0.0;
    double seekWall_ = 0.0;
    // The last report since that seek.
    bool haveReport_ = false;
    // Between a seek and the moment its samples are heard.
    bool settling_ = false;
    std::int64_t reportFrames_ = 0;
    double reportWall_ = 0.0;
    // The last sample.
    double outMs_ = 0.0;
    double outWall_ = 0.0;
};

// Where a seek by `deltaMs` from `fromMs` lands: within [0, lengthMs], or only
// above 0 when `lengthMs` is negative (no song: nothing bounds it but the
// 32-bit millisecond range the position is read in). A delta that is not a
// number does not move.
double seekTarget(double fromMs, double deltaMs, double lengthMs);

} // namespace lumarack
