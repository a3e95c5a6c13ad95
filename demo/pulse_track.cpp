#include "demo/pulse_track.h"

double Pulse::value(std::int32_t t) const
{
    if (t < start || t >= end)
        return 0.0;
    // Differences taken in 64 bits so that no pair of 32-bit times can overflow;
    // for every span the show uses this is the plain integer difference.
    const double offset = static_cast<double>(std::int64_t{t} - start);
    const double length = static_cast<double>(std::int64_t{end} - start);
    return 1.0 - offset / length;
}

void PulseTrack::addPulse(std::int32_t start, std::int32_t end)
{
    pulses.push_back(Pulse{start, end});
}

void PulseTrack::evaluate(std::int32_t t)
{
    std::int32_t candidate = -1;
    const std::int32_t count = static_cast<std::int32_t>(pulses.size());
    for (std::int32_t i = 0; i < count; ++i) {
        if (pulses[i].value(t) > kLiveThreshold)
            candidate = i;
    }
    if (candidate != -1)
        active = candidate;
}
