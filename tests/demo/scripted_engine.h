// scripted_engine.h: a stand-in for the three engine calls the timing sources
// make (lrkGetModulePosition, lrkGetDeltaTime, lrkGetSpectrum), answering from a
// script the test sets. Tests link this instead of the engine library.
#pragma once

#include <array>

namespace scripted {

struct EngineScript {
    int positionMs = 0;                // what lrkGetModulePosition answers
    float deltaTime = 0.0f;            // what lrkGetDeltaTime answers
    std::array<float, 512> spectrum{}; // what lrkGetSpectrum writes
    int spectrumCalls = 0;             // how often lrkGetSpectrum was called
    int lastSpectrumCount = 0;         // the count it was last asked for
};

// The one script every stand-in call reads.
EngineScript& engine();

// Back to position 0, no frame time, silence, no calls recorded.
void resetEngine();

// Every bin 0..510 set to `bin`, bin 511 set to `lastBin`.
void setSpectrum(float bin, float lastBin = 0.0f);

} // namespace scripted
