// clock.cpp: see clock.h.
#include "engine/clock.h"

#include <algorithm>
#include <cmath>

namespace lumarack {

PlaybackClock::PlaybackClock(const Params& params) : params_(params)
{
    if (!(params_.sampleRate > 0.0))
        params_.sampleRate = 44100.0;
    params_.latencySeconds = std::max(0.0, params_.latencySeconds);
}

void PlaybackClock::seek(double positionMs, double wallSeconds)
{
    seekMs_ = std::max(0.0, positionMs);
    seekWall_ = wallSeconds;
    haveReport_ = false;
    settling_ = true;
    outMs_ = seekMs_;
    outWall_ = wallSeconds;
}

void PlaybackClock::report(std::int64_t framesHanded, double wallSeconds)
{
    haveReport_ = true;
    reportFrames_ = framesHanded;
    reportWall_ = wallSeconds;
}

double PlaybackClock::rawPosition(double wallSeconds) const
{
    if (!params_.deviceClock)
        return std::max(0.0, seekMs_ + (wallSeconds - seekWall_) * 1000.0);

    // The device cannot have played past what it was handed, so the
    // interpolation stops there.
    const double latencyMs = params_.latencySeconds * 1000.0;
    if (!haveReport_) {
        // Just after a seek the new samples are about to be handed over.
        const double elapsed = wallSeconds - seekWall_;
        return std::max(0.0, seekMs_ + std::min(elapsed * 1000.0, latencyMs));
    }
    const double handedMs = static_cast<double>(reportFrames_) * 1000.0 / params_.sampleRate;
    const double elapsed = wallSeconds - reportWall_;
    return std::max(0.0, std::min(handedMs - latencyMs + elapsed * 1000.0, handedMs));
}

double PlaybackClock::sample(double wallSeconds)
{
    const double raw = rawPosition(wallSeconds);
    if (!params_.deviceClock) {
        outMs_ = std::max(outMs_, raw);
        outWall_ = wallSeconds;
        return outMs_;
    }

    const double dt = std::max(0.0, wallSeconds - outWall_);
    const double predicted = outMs_ + dt * 1000.0;
    const double error = raw - predicted;
    const double lastNews = haveReport_ ? reportWall_ : seekWall_;
    double next;
    if (wallSeconds - lastNews > params_.stallSeconds) {
        next = predicted; // the device stopped calling back: the show goes on by wall time
        settling_ = false;
    } else if (settling_) {
        // Just after a seek or the start of play the new samples are not
        // heard until the device's latency has passed: wait for them, then
        // follow them. Running on meanwhile would put the picture ahead of
        // the sound for the next second, until the slew had worked it off.
        if (haveReport_ && raw > outMs_) {
            next = raw;
            settling_ = false;
        } else {
            next = outMs_;
        }
    } else if (error > params_.snapSeconds * 1000.0) {
        next = raw; // far behind (start of play, a device that skipped): jump
    } else if (error < -params_.snapSeconds * 1000.0) {
        next = outMs_; // far ahead (a stalled device resumed): wait for it
    } else {
        const double tau = std::max(1e-6, params_.correctionSeconds);
        const double limit = params_.maxSlew * dt * 1000.0;
        const double correction = std::clamp(error * (1.0 - std::exp(-dt / tau)), -limit, limit);
        next = predicted + correction;
    }
    outMs_ = std::max(outMs_, next);
    outWall_ = wallSeconds;
    return outMs_;
}

double PlaybackClock::peek(double wallSeconds) const
{
    if (!params_.deviceClock)
        return std::max(outMs_, rawPosition(wallSeconds));
    return outMs_ + std::max(0.0, wallSeconds - outWall_) * 1000.0;
}

double seekTarget(double fromMs, double deltaMs, double lengthMs)
{
    // The position is read as a signed 32-bit count of milliseconds.
    constexpr double kMaxMs = 2147483647.0;
    if (std::isnan(fromMs))
        fromMs = 0.0;
    double target = std::isnan(deltaMs) ? fromMs : fromMs + deltaMs;
    const double upper = lengthMs >= 0.0 ? std::min(lengthMs, kMaxMs) : kMaxMs;
    return std::clamp(target, 0.0, upper);
}

} // namespace lumarack
