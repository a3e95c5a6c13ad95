#include "common/ramps.h"

#include <cmath>

float linearRamp(float t, float a, float b)
{
    if (!(t > a))
        return 0.0f;
    if (t >= b)
        return 1.0f;
    return (t - a) / (b - a);
}

float cosineRamp(float t, float a, float b)
{
    if (!(t > a))
        return 0.0f;
    if (t >= b)
        return 1.0f;
    // The quarter turn is the single-precision constant, and the cosine is taken
    // in single precision too: the whole ramp stays in floats.
    const float quarterTurn = 1.5707963f;
    const float v = 1.0f - std::cos(linearRamp(t, a, b) * quarterTurn);
    if (v < 0.001f)
        return 0.0f;
    return v;
}

float clampValue(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return v;
}
