// What is safe before start-up and after shutdown: the calls that need the
// window do nothing rather than crash.
#include "engine/lumarack.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineSafety, GammaAndShutDownAreSafeWithoutInit)
{
    lrkSetGamma(0);
    lrkShutDown();
    lrkShutDown();
    EXPECT_EQ(lrkGetHWND(), nullptr);
    EXPECT_EQ(lrkGetHDC(), nullptr);
    // Calls that need the window do nothing rather than crash.
    lrkResetViewport();
    lrkPerspective2D(1, 1);
    lrkPerspective3D();
    lrkSetWindowTitle("x");
}

} // namespace
