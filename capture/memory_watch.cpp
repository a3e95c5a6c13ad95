// memory_watch.cpp: see memory_watch.h.
#include "capture/memory_watch.h"

#include "platform/process_memory.h"
#include "capture/console.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace capture {

namespace {

// From 200 to 250 is +25.0. A start of zero gives 0.0 rather than a division by zero.
double percentChange(double from, double to)
{
    return from > 0.0 ? (to - from) / from * 100.0 : 0.0;
}

std::string describe(const MemorySample& s)
{
    char text[128];
    std::snprintf(text, sizeof text, "%ld kB resident, %zu kB heap in use", s.residentKb, s.heapKb);
    return text;
}

} // namespace

// Relies on the samples being in time order: the first one in the stretch is kept and the last is
// moved along. The result holds copies, so it does not depend on `samples` afterwards.
MemoryChange memoryChange(const std::vector<MemorySample>& samples, double fromSeconds, double toSeconds)
{
    MemoryChange change;
    const MemorySample* first = nullptr;
    const MemorySample* last = nullptr;
    for (const MemorySample& s : samples) {
        // Both ends belong to the stretch: a sample at exactly 10.0 s counts for a start of 10.
        if (s.seconds < fromSeconds || s.seconds > toSeconds)
            continue;
        if (first == nullptr)
            first = &s;
        last = &s;
    }
    // None or a single sample in the stretch: the result goes back with found false and its
    // percentages at zero.
    if (first == nullptr || first == last)
        return change;
    change.found = true;
    change.from = *first;
    change.to = *last;
    change.residentPercent =
        percentChange(static_cast<double>(first->residentKb), static_cast<double>(last->residentKb));
    change.heapPercent = percentChange(static_cast<double>(first->heapKb), static_cast<double>(last->heapKb));
    return change;
}

void MemoryWatch::sample(double showSeconds)
{
    // The number of the 5 s step: 12.3 s gives 2, and so does each later frame before 15 s.
    // lastStep_ starts at -1, so a frame at 0 s is sampled too.
    const long step = static_cast<long>(std::floor(showSeconds / kStepSeconds));
    if (step == lastStep_)
        return;
    lastStep_ = step;
    MemorySample s;
    // The frame's own time is kept, not the step's start, so the report names the moments really
    // measured.
    s.seconds = showSeconds;
    s.residentKb = platform::residentKilobytes();
    s.heapKb = platform::heapInUseKilobytes();
    samples_.push_back(s);
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", showSeconds);
    say(std::string("memory at ") + at + " s: " + describe(s));
}

void MemoryWatch::report() const
{
    // Samples outside the stretch were told as they came but do not count here.
    const MemoryChange c = memoryChange(samples_, kFromSeconds, kToSeconds);
    if (!c.found) {
        say("memory: fewer than two samples lie between 10 s and 130 s of the show, so no change is told");
        return;
    }
    char text[256];
    // The + flag prints the sign for growth as well: 100000 to 102500 kB reads +2.5 %.
    std::snprintf(text, sizeof text,
                  "memory from %.3f s to %.3f s: resident %ld -> %ld kB (%+.1f %%), heap in use %zu -> %zu kB "
                  "(%+.1f %%)",
                  c.from.seconds, c.to.seconds, c.from.residentKb, c.to.residentKb, c.residentPercent, c.from.heapKb,
                  c.to.heapKb, c.heapPercent);
    say(text);
}

} // namespace capture
