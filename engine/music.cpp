// music.cpp: the song, its clock and its spectrum (first cut: a wall clock and
// a flat spectrum, so the engine links while the real player is written).
#include "engine/driven.h"
#include "engine/internal.h"
#include "host/lumarack.h"

#include <chrono>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point startTime;
Clock::time_point lastSample;
double positionMs = 0.0;
double offsetMs = 0.0;
float deltaSeconds = 0.0f;
double drivenPositionMs = 0.0;
float drivenFrameSeconds = 0.0f;
} // namespace

namespace lumarack {
void setDrivenClock(double position, float frameSeconds) {
    drivenPositionMs = position;
    drivenFrameSeconds = frameSeconds;
}
namespace detail {
void musicShutDown() {}
} // namespace detail
} // namespace lumarack

extern "C" {
void lrkInitTimer() {
    startTime = Clock::now();
    lastSample = startTime;
}
void lrkPlaySong(int) {}
void lrkUpdateTimer() {
    if (lumarack::drivenMode()) {
        positionMs = drivenPositionMs;
        deltaSeconds = drivenFrameSeconds;
        return;
    }
    const auto now = Clock::now();
    deltaSeconds = std::chrono::duration<float>(now - lastSample).count();
    lastSample = now;
    positionMs = std::chrono::duration<double, std::milli>(now - startTime).count() + offsetMs;
    if (positionMs < 0.0) positionMs = 0.0;
}
int lrkGetModulePosition() { return static_cast<int>(positionMs); }
float lrkGetDeltaTime() { return deltaSeconds; }
void lrkGetSpectrum(float* buffer, int count) {
    if (buffer && count > 0) std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(count));
}
void lrkAdjustTime(float ms) { offsetMs += ms; }
void lrkSetVolume(float) {}
}
