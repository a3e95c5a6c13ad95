/*
 * Keeps one script for the whole process: tests change it through the scripted namespace, and the
 * C functions read it afresh on each call, so a change made between two frames shows in the next
 * answer.
 */
#include "scripted_engine.h"

#include "engine/lumarack.h"

namespace scripted {

EngineScript& engine()
{
    static EngineScript script;
    return script;
}

void resetEngine()
{
    engine() = EngineScript{};
}

void setSpectrum(float bin, float lastBin)
{
    engine().spectrum.fill(bin);
    engine().spectrum[511] = lastBin;
}

} // namespace scripted

extern "C" {

int lrkGetModulePosition()
{
    return scripted::engine().positionMs;
}

float lrkGetDeltaTime()
{
    return scripted::engine().deltaTime;
}

void lrkGetSpectrum(float* buffer, int count)
{
    scripted::EngineScript& script = scripted::engine();
    ++script.spectrumCalls;
    script.lastSpectrumCount = count;
    for (int i = 0; i < count && i < static_cast<int>(script.spectrum.size()); ++i)
        buffer[i] = script.spectrum[i];
}

} // extern "C"
