// The flash check on synthetic frames: flash rates either side of three a
// second, areas either side of a quarter of a 10-degree field, red flashes
// that only the red rule sees, slow fades, each threshold at its edge, the
// extended rule, striped patterns, and the reduction of pixels to cells.
#include "capture/flash_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace flashcheck;

namespace {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// An RGB frame of `background` with `rect` filled with `fill`.
std::vector<std::uint8_t> picture(int width, int height, Rgb background, Rgb fill, Rect rect)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            const Rgb c = in ? fill : background;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return rgb;
}

// `frames` frames at `fps`; frame t is `at(t)`.
FlashReport analyse(int width, int height, int fps, int frames, const std::function<std::vector<std::uint8_t>(int)>& at)
{
    FlashAnalyser analyser(fps);
    for (int t = 0; t < frames; ++t) {
        const std::vector<std::uint8_t> rgb = at(t);
        FrameView view;
        view.pixels = rgb.data();
        view.width = width;
        view.height = height;
        analyser.add(view);
    }
    return analyser.report();
}

// On for the first half of each cycle of `hz`, off for the second.
bool squareWave(int t, int fps, double hz)
{
    return static_cast<long>(std::floor(2.0 * hz * t / fps)) % 2 == 1;
}

// A whole-screen or partial flash between `off` and `on` at `hz` for `seconds`.
FlashReport flashing(double hz, double seconds, Rgb off, Rgb on, Rect rect = {0, 0, 240, 240}, int width = 240,
                     int height = 240, int fps = 60)
{
    const std::vector<std::uint8_t> dark = picture(width, height, off, off, rect);
    const std::vector<std::uint8_t> light = picture(width, height, off, on, rect);
    return analyse(width, height, fps, static_cast<int>(std::lround(seconds * fps)),
                   [&](int t) { return squareWave(t, fps, hz) ? light : dark; });
}

// Every cell of the flash grid at one luminance and red value.
CellFrame uniformCells(float luminance, float red)
{
    CellFrame cells;
    cells.luminance.assign(static_cast<std::size_t>(kGridColumns) * kGridRows, luminance);
    cells.red.assign(cells.luminance.size(), red);
    return cells;
}

// Cells alternating between two states at 4 Hz for two seconds at 60 fps.
FlashReport flashingCells(const CellFrame& a, const CellFrame& b)
{
    FlashAnalyser analyser(60);
    for (int t = 0; t < 120; ++t)
        analyser.add(squareWave(t, 60, 4.0) ? b : a);
    return analyser.report();
}

} // namespace

TEST(FlashAnalysis, FullScreenFlashFailsAboveThreeASecond)
{
    struct Case {
        double hz;
        bool fails;
        double worstFlashes;
    };
    const Case cases[] = {
        {2.0, false, 2.0},
        {3.0, false, 3.0},
        {4.0, true, 4.0},
        {10.0, true, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const FlashReport r = flashing(c.hz, 3.0, kBlack, kWhite);
        EXPECT_EQ(r.general.failed, c.fails);
        EXPECT_DOUBLE_EQ(r.general.worst.flashes(), c.worstFlashes);
        EXPECT_FALSE(r.red.failed);
        EXPECT_EQ(r.failed(), c.fails);
        if (c.fails) {
            EXPECT_GT(r.general.failingWindows, 0);
        } else {
            EXPECT_EQ(r.general.failingWindows, 0);
        }
    }
}

TEST(FlashAnalysis, ThreeFlashesInASecondPassFourHalvesFail)
{
    // A burst of `transitions` changes, five frames apart, then stillness.
    for (const auto& [transitions, fails] : {std::pair{6, false}, std::pair{7, true}}) {
        SCOPED_TRACE(transitions);
        const std::vector<std::uint8_t> dark = picture(240, 240, kBlack, kBlack, {});
        const std::vector<std::uint8_t> light = picture(240, 240, kWhite, kWhite, {});
        const FlashReport r = analyse(240, 240, 60, 120, [&](int t) {
            const int changes = std::min(t / 5, transitions);
            return changes % 2 == 1 ? light : dark;
        });
        EXPECT_EQ(r.general.failed, fails);
        EXPECT_EQ(r.general.worst.transitions, transitions);
    }
}

TEST(FlashAnalysis, AFlashSmallerThanAQuarterOfTheFieldPasses)
{
    // The flash grid is 24 x 24 cells and the field 8 x 8 of them, so at
    // 240 x 240 a cell is 10 pixels and a quarter of the field 16 cells.
    struct Case {
        int width;
        int height;
        Rect rect;
        bool fails;
    };
    const Case cases[] = {
        {240, 240, {100, 100, 50, 30}, false}, // 15 cells
        {240, 240, {100, 100, 40, 40}, true},  // 16 cells
        {240, 240, {0, 0, 10, 240}, false},    // a tall strip: 8 cells of any field, 4 % of the screen
        {240, 240, {0, 0, 20, 240}, true},     // twice as wide: 16 cells of a field
        // The same 16 cells on a wide frame: the field scales with each side.
        {480, 270, {80, 45, 80, 45}, true},
        {480, 270, {80, 45, 100, 34}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " rect " << c.rect.width << "x"
                                        << c.rect.height);
        const FlashReport r = flashing(10.0, 2.0, kBlack, kWhite, c.rect, c.width, c.height);
        EXPECT_EQ(r.general.failed, c.fails);
    }
}

TEST(FlashAnalysis, HalvesOfAnAreaFlashTogetherWithinATenthOfASecond)
{
    // 16 cells at 4 Hz, each half of them 8 cells, too few alone; the right
    // half lags the left by `lag` frames at 60 fps.
    for (const auto& [lag, fails] : {std::pair{0, true}, std::pair{4, true}, std::pair{7, false}}) {
        SCOPED_TRACE(lag);
        const FlashReport r = analyse(240, 240, 60, 120, [lag = lag](int t) {
            std::vector<std::uint8_t> rgb = picture(240, 240, kBlack, kBlack, {});
            const bool left = squareWave(t, 60, 4.0);
            const bool right = t >= lag && squareWave(t - lag, 60, 4.0);
            for (int y = 100; y < 140; ++y)
                for (int x = 100; x < 140; ++x)
                    if (x < 120 ? left : right)
                        for (int k = 0; k < 3; ++k)
                            rgb[(static_cast<std::size_t>(y) * 240 + x) * 3 + k] = 255;
            return rgb;
        });
        EXPECT_EQ(r.general.failed, fails);
    }
}

TEST(FlashAnalysis, AQuarterOfTheScreenFlashingIsNamedAsTheScreen)
{
    // Every other cell of every other row: 144 of the screen's 576 cells, a
    // quarter, and 16 of every field's 64. Without one of them the screen
    // falls short (the fields around the others still fail).
    for (const auto& [missing, screen] : {std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(missing);
        const auto scattered = [missing = missing](bool lit) {
            std::vector<std::uint8_t> rgb = picture(240, 240, kBlack, kBlack, {});
            for (int y = 0; y < 240 && lit; ++y)
                for (int x = 0; x < 240; ++x)
                    if ((x / 10) % 2 == 0 && (y / 10) % 2 == 0 && !(missing && x < 10 && y < 10))
                        for (int k = 0; k < 3; ++k)
                            rgb[(static_cast<std::size_t>(y) * 240 + x) * 3 + k] = 255;
            return rgb;
        };
        const std::vector<std::uint8_t> on = scattered(true);
        const std::vector<std::uint8_t> off = scattered(false);
        const FlashReport r = analyse(240, 240, 60, 120, [&](int t) { return squareWave(t, 60, 5.0) ? on : off; });
        EXPECT_TRUE(r.general.failed);
        ASSERT_GE(r.general.worst.area, 0);
        EXPECT_EQ(r.areas[static_cast<std::size_t>(r.general.worst.area)].wholeScreen(), screen);
        EXPECT_DOUBLE_EQ(r.general.worst.flashes(), 5.0);
    }
}

TEST(FlashAnalysis, SaturatedRedFlashFailsOnlyTheRedRule)
{
    // Red 150 on black: 0.065 in luminance, 97.6 in red.
    const FlashReport r = flashing(4.0, 2.0, kBlack, Rgb{150, 0, 0});
    EXPECT_TRUE(r.red.failed);
    EXPECT_FALSE(r.general.failed);
    EXPECT_TRUE(r.failed());
    EXPECT_DOUBLE_EQ(r.red.worst.flashes(), 4.0);

    // The same flash in green (luminance 0.22) is a general flash, not red.
    const FlashReport green = flashing(4.0, 2.0, kBlack, Rgb{0, 150, 0});
    EXPECT_TRUE(green.general.failed);
    EXPECT_FALSE(green.red.failed);
}

TEST(FlashAnalysis, SlowFadesPass)
{
    // Black to white and back, two seconds each way, twice.
    const FlashReport r = analyse(240, 240, 60, 480, [](int t) {
        const int phase = t % 240;
        const int level = phase < 120 ? phase * 255 / 119 : (239 - phase) * 255 / 119;
        const std::uint8_t v = static_cast<std::uint8_t>(level);
        return picture(240, 240, Rgb{v, v, v}, Rgb{v, v, v}, {});
    });
    EXPECT_FALSE(r.failed());
    EXPECT_LE(r.general.worst.flashes(), 1.0);
}

TEST(FlashAnalysis, LuminanceChangeAtTheEdgeOfATenth)
{
    // Cells: exactly 0.1 counts, a hair less does not.
    EXPECT_TRUE(flashingCells(uniformCells(0.25f, 0.0f), uniformCells(0.35f, 0.0f)).general.failed);
    EXPECT_FALSE(flashingCells(uniformCells(0.25f, 0.0f), uniformCells(0.3499f, 0.0f)).general.failed);
    // Pixels: black against grey 90 (0.1022 in luminance) and grey 89 (0.0999).
    EXPECT_TRUE(flashing(4.0, 2.0, kBlack, Rgb{90, 90, 90}).general.failed);
    EXPECT_FALSE(flashing(4.0, 2.0, kBlack, Rgb{89, 89, 89}).general.failed);
}

TEST(FlashAnalysis, DarkerStateMustBeBelowPointEight)
{
    EXPECT_TRUE(flashingCells(uniformCells(0.79f, 0.0f), uniformCells(0.95f, 0.0f)).general.failed);
    EXPECT_FALSE(flashingCells(uniformCells(0.8f, 0.0f), uniformCells(0.96f, 0.0f)).general.failed);
}

TEST(FlashAnalysis, RedRatioAtItsEdge)
{
    // 255,99,99 is R / (R + G + B) = 0.8003 in linear light; 255,100,100 is
    // 0.7969, not saturated, whatever its luminance does.
    EXPECT_TRUE(flashing(4.0, 2.0, kBlack, Rgb{255, 99, 99}).red.failed);
    EXPECT_FALSE(flashing(4.0, 2.0, kBlack, Rgb{255, 100, 100}).red.failed);
}

TEST(FlashAnalysis, RedChangeMustExceedTwenty)
{
    EXPECT_FALSE(flashingCells(uniformCells(0.0f, 0.0f), uniformCells(0.0f, 20.0f)).red.failed);
    EXPECT_TRUE(flashingCells(uniformCells(0.0f, 0.0f), uniformCells(0.0f, 20.05f)).red.failed);
    // Pixels: red 71 is 20.16 of red, 70 is 19.60; neither is a general flash.
    const FlashReport over = flashing(4.0, 2.0, kBlack, Rgb{71, 0, 0});
    EXPECT_TRUE(over.red.failed);
    EXPECT_FALSE(over.general.failed);
    EXPECT_FALSE(flashing(4.0, 2.0, kBlack, Rgb{70, 0, 0}).red.failed);
}

TEST(FlashAnalysis, ExtendedRuleFailsTwoFlashesASecondHeldFiveSeconds)
{
    struct Case {
        double hz;
        double seconds;
        bool fails;
    };
    const Case cases[] = {
        // Two a second from the first window on: held D s less a frame.
        {2.0, 5.1, true},
        {2.0, 4.9, false},
        {1.0, 10.0, false},
        {3.0, 6.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz for " << c.seconds << " s");
        const FlashReport r = flashing(c.hz, c.seconds, kBlack, kWhite);
        EXPECT_FALSE(r.general.failed);
        EXPECT_EQ(r.extendedFailed, c.fails);
        EXPECT_EQ(r.failed(), c.fails);
        if (c.fails) {
            ASSERT_EQ(r.extended.size(), 1u);
            EXPECT_GE(r.extended[0].frames, 5 * 60);
        }
    }
}

TEST(FlashAnalysis, StripesHeldHalfASecondAreReported)
{
    struct Case {
        int stripeWidth; // pixels of each light or dark stripe, at 240 x 240
        int frames;
        bool reported;
    };
    const Case cases[] = {{10, 60, true},  // twelve pairs across
                          {20, 60, true},  // six pairs
                          {24, 60, false}, // five pairs
                          {60, 60, false}, // two pairs
                          {10, 30, true},  // half a second
                          {10, 29, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stripeWidth << " px for " << c.frames << " frames");
        std::vector<std::uint8_t> rgb = picture(240, 240, kBlack, kBlack, {});
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                if ((x / c.stripeWidth) % 2 == 1)
                    for (int k = 0; k < 3; ++k)
                        rgb[(static_cast<std::size_t>(y) * 240 + x) * 3 + k] = 255;
        const std::vector<std::uint8_t> plain = picture(240, 240, kBlack, kBlack, {});
        const FlashReport r = analyse(240, 240, 60, 120, [&](int t) { return t < c.frames ? rgb : plain; });
        EXPECT_TRUE(r.patternsChecked);
        EXPECT_EQ(!r.patterns.empty(), c.reported);
        if (c.reported && !r.patterns.empty()) {
            EXPECT_EQ(r.patterns[0].first, 0);
            EXPECT_EQ(r.patterns[0].frames, c.frames);
        }
    }
}

TEST(FlashAnalysis, PixelsReduceToCellsInLinearLight)
{
    EXPECT_FLOAT_EQ(srgbToLinear(0), 0.0f);
    EXPECT_FLOAT_EQ(srgbToLinear(255), 1.0f);
    EXPECT_NEAR(srgbToLinear(128), 0.2158605f, 1e-6);
    EXPECT_NEAR(srgbToLinear(10), 10 / 255.0 / 12.92, 1e-7);

    // A bottom-up RGBA frame with padded rows, white in its lowest rows: the
    // cells put white at the bottom of the grid.
    const int width = 48;
    const int height = 48;
    const int stride = width * 4 + 8;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(stride) * height, 0);
    for (int row = 0; row < height / 2; ++row) // the first rows in memory are the bottom
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                rgba[static_cast<std::size_t>(row) * stride + x * 4 + k] = 255;
    FrameView view;
    view.pixels = rgba.data();
    view.width = width;
    view.height = height;
    view.channels = 4;
    view.stride = stride;
    view.bottomUp = true;
    CellFrame cells;
    reduceFrame(view, cells);
    ASSERT_EQ(cells.luminance.size(), static_cast<std::size_t>(kGridColumns * kGridRows));
    EXPECT_FLOAT_EQ(cells.luminance.front(), 0.0f);
    EXPECT_FLOAT_EQ(cells.luminance.back(), 1.0f);
    EXPECT_FLOAT_EQ(cells.red.back(), 0.0f);
    // Smaller than the pattern grid: no pattern cells.
    EXPECT_TRUE(cells.patternLuminance.empty());

    // Pure red 255: a whole cell's red value is 320.
    const std::vector<std::uint8_t> red = picture(240, 240, Rgb{255, 0, 0}, Rgb{255, 0, 0}, {});
    FrameView redView;
    redView.pixels = red.data();
    redView.width = 240;
    redView.height = 240;
    reduceFrame(redView, cells);
    EXPECT_FLOAT_EQ(cells.red[0], 320.0f);
    EXPECT_NEAR(cells.luminance[0], 0.2126f, 1e-6);
    EXPECT_EQ(cells.patternLuminance.size(), static_cast<std::size_t>(kPatternColumns * kPatternRows));
}
