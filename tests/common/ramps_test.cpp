// The ramp and clamp helpers at their edges.
#include "common/ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RampCase {
    float t, a, b;
    float expected;
};

TEST(LinearRamp, EdgeValues)
{
    const RampCase cases[] = {
        {-1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f}, // exactly at a: still 0
        {0.25f, 0.0f, 1.0f, 0.25f},
        {0.5f, 0.0f, 1.0f, 0.5f},
        {1.0f, 0.0f, 1.0f, 1.0f}, // exactly at b
        {7.0f, 0.0f, 1.0f, 1.0f},
        {137250.0f, 137000.0f, 137500.0f, 0.5f},
        {137000.0f, 137000.0f, 137500.0f, 0.0f},
        {137500.0f, 137000.0f, 137500.0f, 1.0f},
        {3.0f, 0.0f, 27.0f, 3.0f / 27.0f},
        {27.0f, 0.0f, 27.0f, 1.0f},
        {2.0f, 2.0f, 2.0f, 0.0f}, // empty ramp: a wins at t = a
        {2.5f, 2.0f, 2.0f, 1.0f},
        {2.5f, 3.0f, 2.0f, 0.0f}, // reversed bounds: below a is 0
        {5.0f, 3.0f, 2.0f, 1.0f}, // above a and b is 1
        {kNaN, 0.0f, 1.0f, 0.0f},
    };
    for (const RampCase& c : cases)
        EXPECT_EQ(linearRamp(c.t, c.a, c.b), c.expected) << "t=" << c.t << " a=" << c.a << " b=" << c.b;
}

TEST(CosineRamp, EdgeValues)
{
    const RampCase cases[] = {
        {-1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 1.0f, 1.0f},
        {2.0f, 0.0f, 1.0f, 1.0f},
        {1000.0f, 0.0f, 1000.0f, 1.0f},
        // 1 - cos(0.028 * pi/2) = 0.000967: below 0.001, flushed to exactly 0.
        {0.028f, 0.0f, 1.0f, 0.0f},
        {28.0f, 0.0f, 1000.0f, 0.0f},
        {kNaN, 0.0f, 1.0f, 0.0f},
    };
    for (const RampCase& c : cases)
        EXPECT_EQ(cosineRamp(c.t, c.a, c.b), c.expected) << "t=" << c.t << " a=" << c.a << " b=" << c.b;
}

TEST(CosineRamp, FollowsTheQuarterCosineAboveTheFloor)
{
    struct Case {
        float t;
        double expected; // 1 - cos(t * pi / 2) on the unit ramp
    };
    const Case cases[] = {
        {0.029f, 0.0010374}, // just above the 0.001 floor: kept
        {0.25f, 0.0761205},  {0.5f, 0.2928932}, {0.75f, 0.6173166}, {0.999f, 0.9984292},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cosineRamp(c.t, 0.0f, 1.0f), c.expected, 2e-7) << "t=" << c.t;
    EXPECT_NEAR(cosineRamp(500.0f, 0.0f, 1000.0f), 0.2928932, 2e-7);
}

TEST(ClampValue, EdgeValues)
{
    struct Case {
        float v, lo, hi;
        float expected;
    };
    const Case cases[] = {
        {-0.5f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 1.0f, 0.5f},
        {1.0f, 0.0f, 1.0f, 1.0f},  {1.5f, 0.0f, 1.0f, 1.0f}, {kNaN, 0.0f, 1.0f, 0.0f}, // NaN is not >= lo: lo
        {1.0f, 3.0f, 2.0f, 3.0f}, // reversed bounds: below lo gives lo
        {5.0f, 3.0f, 2.0f, 2.0f}, // at or above lo, above hi gives hi
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampValue(c.v, c.lo, c.hi), c.expected) << "v=" << c.v << " lo=" << c.lo << " hi=" << c.hi;
}

} // namespace
