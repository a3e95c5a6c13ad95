#include "demo/beat_clock.h"

#include "engine/lumarack.h"

BeatClock::BeatClock(float bpm, std::int32_t offsetMicros) : bpm(bpm), offsetMicros(offsetMicros) {}

float BeatClock::advance()
{
    // 6e7 / 135 = 444444.44...: the beat length is truncated to 444444 us.
    const std::int32_t period = static_cast<std::int32_t>(6.0e7 / bpm);
    const std::int32_t ms = lrkGetModulePosition();

    // The microsecond position is formed in 32-bit arithmetic; it is done on
    // unsigned values so that a position past the 32-bit range wraps the way the
    // machine's arithmetic does instead of being undefined.
    const std::uint32_t micros = static_cast<std::uint32_t>(offsetMicros) + static_cast<std::uint32_t>(ms) * 1000u;
    // The remainder takes the sign of the dividend (C++'s %).
    const std::int32_t p = static_cast<std::int32_t>(micros) % period;

    if (p < beatPosition)
        ++beats;
    beatPosition = p;

    // Both integers are exact in double; the quotient is rounded once to float.
    return static_cast<float>(static_cast<double>(std::int64_t{period} - p) / static_cast<double>(period));
}
