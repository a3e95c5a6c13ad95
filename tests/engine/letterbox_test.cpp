// The letterbox arithmetic: the largest centred rectangle of the ratio.
#include "engine/letterbox.h"

#include <gtest/gtest.h>

namespace {

struct LetterboxCase {
    int windowW, windowH, aspect;
    int x, y, w, h;
};

class EngineLetterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(EngineLetterbox, IsTheLargestCentredRectangleOfTheRatio)
{
    const LetterboxCase c = GetParam();
    const lumarack::ViewportRect r = lumarack::letterboxViewport(c.windowW, c.windowH, c.aspect);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
}

INSTANTIATE_TEST_SUITE_P(Ratios, EngineLetterbox,
                         ::testing::Values(
                             // Exact fits use the whole window.
                             LetterboxCase{1024, 768, 0, 0, 0, 1024, 768}, LetterboxCase{1280, 800, 1, 0, 0, 1280, 800},
                             LetterboxCase{1920, 1080, 2, 0, 0, 1920, 1080},
                             // Wider windows get bars left and right.
                             LetterboxCase{1920, 1080, 0, 240, 0, 1440, 1080},
                             LetterboxCase{1920, 1080, 1, 96, 0, 1728, 1080},
                             // Taller windows get bars top and bottom.
                             LetterboxCase{800, 600, 1, 0, 50, 800, 500}, LetterboxCase{800, 600, 2, 0, 75, 800, 450},
                             LetterboxCase{1280, 1024, 2, 0, 152, 1280, 720},
                             // Ratios that do not divide evenly round to the nearest pixel.
                             LetterboxCase{1000, 500, 0, 166, 0, 667, 500}, LetterboxCase{333, 222, 2, 0, 17, 333, 187},
                             // Any other index is the whole window.
                             LetterboxCase{640, 480, -1, 0, 0, 640, 480}, LetterboxCase{640, 480, 3, 0, 0, 640, 480}));

} // namespace
