// memory_watch.h: with --debug, how the capture's own memory moves over the
// show, so that a full run tells whether anything piles up: a line every 5 s
// of show time with resident memory and heap in use, and at the end the
// change from 10 s to 130 s, the stretch between the start-up and the
// fade-out that a full run is judged on.
//
// The frames and video commands call sample() after every frame they draw
// and report() once at the end. ffmpeg runs as its own process and is not
// counted. memoryChange is plain arithmetic, tested on its own.
#pragma once

#include <cstddef>
#include <vector>

namespace capture {

struct MemorySample {
    double seconds = 0.0; // show time of the frame
    long residentKb = 0;
    std::size_t heapKb = 0;
};

struct MemoryChange {
    bool found = false; // two samples or more lie in the stretch
    MemorySample from;  // the first sample at or after its start
    MemorySample to;    // the last sample at or before its end
    double residentPercent = 0.0;
    double heapPercent = 0.0;
};

// The change between the first sample at or after `fromSeconds` and the last
// at or before `toSeconds`; samples are in show-time order.
MemoryChange memoryChange(const std::vector<MemorySample>& samples, double fromSeconds, double toSeconds);

class MemoryWatch {
public:
    static constexpr double kStepSeconds = 5.0;
    static constexpr double kFromSeconds = 10.0;
    static constexpr double kToSeconds = 130.0;

    // Takes and tells a sample at the first frame of every 5 s step.
    void sample(double showSeconds);
    // Tells the change from 10 s to 130 s (as much of it as the capture
    // spans), or that fewer than two samples lie there.
    void report() const;

private:
    std::vector<MemorySample> samples_;
    long lastStep_ = -1;
};

} // namespace capture
