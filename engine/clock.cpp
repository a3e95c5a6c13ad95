// clock.cpp: see clock.h.
#include "engine/clock.h"

#include <algorithm>
#include <cmath>

namespace lumarack {

PlaybackClock::PlaybackClock(const Params& params) : params_(params) {
    if (!(params_.sampleRate > 0.0)) params_.sampleRate = 44100.0;
    params_.latencySeconds = std::max(0.0, params_.latencySeconds);
}

void PlaybackClock::seek(double positionMs, double wallSeconds) {
    seekMs_ = std::max(0.0, positionMs);
    seekWall_ = wallSeconds;
    haveReport_ = false;
    outMs_ = seekMs_;
    outWall_ = wallSeconds;
}

void PlaybackClock::report(std::int64_t framesHanded, double wallSeconds) {
    haveReport_ = true;
    reportFrames_ = framesHanded;
    reportWall_ = wallSeconds;
}

double PlaybackClock::rawPosition(double wallSeconds) const {
    if (!params_.deviceClock) return std::max(0.0, seekMs_ + (wallSeconds - seekWall_) * 1000.0);

    // The device cannot have played past what it was handed, so interpolation
    // stops there; but a device that stops calling back must not freeze the
    // show, so past `stallSeconds` the clock carries on by wall time. The two
    // pieces meet without a step.
    const double latencyMs = params_.latencySeconds * 1000.0;
    double baseMs, aheadLimitMs, elapsed;
    if (haveReport_) {
        const double handedMs = static_cast<double>(reportFrames_) * 1000.0 / params_.sampleRate;
        baseMs = handedMs - latencyMs;
        aheadLimitMs = handedMs;
        elapsed = wallSeconds - reportWall_;
    } else {
        // Just after a seek the new samples are about to be handed over.
        baseMs = seekMs_;
        aheadLimitMs = seekMs_ + latencyMs;
        elapsed = wallSeconds - seekWall_;
    }
    const double interpolated = std::min(baseMs + elapsed * 1000.0, aheadLimitMs);
    const double stalled = std::max(0.0, elapsed - params_.stallSeconds) * 1000.0;
    return std::max(0.0, interpolated + stalled);
}

double PlaybackClock::sample(double wallSeconds) {
    const double raw = rawPosition(wallSeconds);
    if (!params_.deviceClock) {
        outMs_ = std::max(outMs_, raw);
        outWall_ = wallSeconds;
        return outMs_;
    }

    const double dt = std::max(0.0, wallSeconds - outWall_);
    const double predicted = outMs_ + dt * 1000.0;
    const double error = raw - predicted;
    double next;
    if (error > params_.snapSeconds * 1000.0) {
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

double PlaybackClock::peek(double wallSeconds) const {
    if (!params_.deviceClock) return std::max(outMs_, rawPosition(wallSeconds));
    return outMs_ + std::max(0.0, wallSeconds - outWall_) * 1000.0;
}

double seekTarget(double fromMs, double deltaMs, double lengthMs) {
    // The position is read as a signed 32-bit count of milliseconds.
    constexpr double kMaxMs = 2147483647.0;
    if (std::isnan(fromMs)) fromMs = 0.0;
    double target = std::isnan(deltaMs) ? fromMs : fromMs + deltaMs;
    const double upper = lengthMs >= 0.0 ? std::min(lengthMs, kMaxMs) : kMaxMs;
    return std::clamp(target, 0.0, upper);
}

} // namespace lumarack
