// The start-up picture: where its banner, bar and warning go for any window
// (pure layout), how long the warning holds the start (on a clock of the
// test's own), and what it draws, read back from a hidden window on Mesa,
// with the GL state the warm-up had set up left as it was.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/archive.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "host/startup_picture.h"
#include "render/gl_extensions.h"
#include "setup/branding.h"

namespace {

// Compares edges, with x + width and y + height as the far ones, so touching the outer edge still
// counts as inside. An empty rectangle passes too if its corner lies within, so a test that needs
// something laid out must check the width as well.
bool inside(const PictureRect& inner, const PictureRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(StartupPictureLayout, BannerAndBarAreCentredInsideTheViewportKeepingTheBannersShape)
{
    // The sizes run from a window smaller than the banner's own 315 x 100 to one where 60 % of the
    // width (2304 of 3840) would go far beyond the threefold limit of 945.
    const std::array<std::array<int, 2>, 5> views = {{{1024, 768}, {640, 480}, {1920, 1080}, {64, 48}, {3840, 2160}}};
    for (const auto& [w, h] : views) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const StartupPictureLayout l = startupPictureLayout(w, h, 315, 100, 3, 10);
        const PictureRect view{0, 0, w, h};
        EXPECT_TRUE(inside(l.banner, view));
        EXPECT_TRUE(inside(l.bar, view));
        EXPECT_TRUE(inside(l.filled, l.bar));
        // y grows upwards, as in GL's window coordinates, so y + height is a rectangle's top edge
        // and "below" means a smaller y.
        EXPECT_LT(l.bar.y + l.bar.height, l.banner.y) << "the bar is below the banner";
        EXPECT_EQ(l.bar.width, l.banner.width);
        // 315 / 100 is 3.15; the slack is for sides rounded to whole pixels, which shows most in
        // the 64 x 48 window.
        EXPECT_NEAR(double(l.banner.width) / l.banner.height, 3.15, 0.05);
        EXPECT_LE(l.banner.width, 3 * 315) << "blown up three times at most";
        // Left margin against right margin. An odd number of spare pixels cannot be halved, hence
        // the one pixel allowed.
        EXPECT_LE(std::abs(l.banner.x - (w - l.banner.x - l.banner.width)), 1) << "centred across";
        // No warning is asked for here, so the bar is the lowest part and its y is the whole
        // margin underneath.
        const int below = l.bar.y;
        const int above = h - l.banner.y - l.banner.height;
        EXPECT_LE(std::abs(above - below), 2) << "centred up and down";
    }
    // 60 % of 1024 is 614.4, which comes out as 614 whole pixels.
    const StartupPictureLayout l = startupPictureLayout(1024, 768, 315, 100, 0, 10);
    EXPECT_EQ(l.banner.width, 614) << "60 % of the width, the tighter share here";
}

TEST(StartupPictureLayout, TheFillFollowsTheCountClampedAndNoPassesReadsAsDone)
{
    struct Case {
        int done, total;
        double share;
    };
    // Beyond the plain shares: 60 of 48 stays at full, -3 stays at empty, and 0 of 0 counts as
    // done, so a total of zero must never reach a division.
    const Case cases[] = {{0, 48, 0.0}, {12, 48, 0.25}, {48, 48, 1.0}, {60, 48, 1.0}, {-3, 48, 0.0}, {0, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const StartupPictureLayout l = startupPictureLayout(1024, 768, 315, 100, c.done, c.total);
        // The border is taken from the layout itself, so the test holds for whatever thickness the
        // bar has. The fill's full length is the bar less a border at both ends, and 12 of 48 must
        // cover a quarter of that, to within a pixel.
        const int border = l.filled.x - l.bar.x;
        const int inner = l.bar.width - 2 * border;
        EXPECT_GT(border, 0);
        EXPECT_NEAR(l.filled.width, c.share * inner, 1.0);
        EXPECT_EQ(l.filled.height, l.bar.height - 2 * border);
    }
    // A window without width gives empty rectangles even though half the passes are done.
    const StartupPictureLayout none = startupPictureLayout(0, 768, 315, 100, 1, 2);
    EXPECT_EQ(none.banner.width, 0);
    EXPECT_EQ(none.filled.width, 0);
}

TEST(StartupPictureLayout, TheWarningGoesUnderTheBarCentredReadableAndNoLargerThanDrawn)
{
    // The warning's picture as make_branding draws it (for a full-HD screen).
    constexpr int kWarnW = 760;
    constexpr int kWarnH = 114;
    const std::array<std::array<int, 2>, 6> views = {
        {{1024, 768}, {640, 480}, {800, 600}, {1920, 1080}, {3840, 2160}, {1280, 720}}};
    for (const auto& [w, h] : views) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const StartupPictureLayout l = startupPictureLayout(w, h, 315, 100, 3, 10, kWarnW, kWarnH);
        const PictureRect view{0, 0, w, h};
        EXPECT_TRUE(inside(l.banner, view));
        EXPECT_TRUE(inside(l.bar, view));
        // An empty warning would pass both the inside check and the upper limit on its width, so
        // it has to be ruled out first.
        ASSERT_GT(l.warning.width, 0);
        EXPECT_TRUE(inside(l.warning, view));
        EXPECT_LT(l.warning.y + l.warning.height, l.bar.y) << "the warning is below the bar";
        EXPECT_NEAR(double(l.warning.width) / l.warning.height, double(kWarnW) / kWarnH, 0.05) << "its shape kept";
        EXPECT_LE(l.warning.width, kWarnW) << "never blown up";
        // The floor is the smaller of 60 % of the drawn width (about 456) and the banner's width,
        // so a small window may go under 456 but not under its banner. The int is spelled out
        // because min cannot deduce one type from a double and an int.
        EXPECT_GE(l.warning.width, std::min<int>(0.6 * kWarnW, l.banner.width)) << "small text stays readable";
        // Under a banner 614 wide the warning must be at least 614 wide; under one 945 wide it
        // stops at its own 760.
        EXPECT_TRUE(l.warning.width >= l.banner.width || l.warning.width == kWarnW)
            << "as wide as the banner unless that would blow it up";
        EXPECT_LE(std::abs(l.warning.x - (w - l.warning.x - l.warning.width)), 1) << "centred across";
        // With a warning laid out, it is the lowest part instead of the bar, so the lower margin
        // is measured from its y.
        const int below = l.warning.y;
        const int above = h - l.banner.y - l.banner.height;
        EXPECT_LE(std::abs(above - below), 2) << "the three together centred up and down";
    }
    // With no room left under the bar there is no warning rather than one
    // outside the window; and none asked for, none laid out.
    const StartupPictureLayout squeezed = startupPictureLayout(64, 48, 315, 100, 1, 2, kWarnW, kWarnH);
    // Either outcome is accepted at this size: no warning, or one that fits wholly in the window.
    EXPECT_TRUE(squeezed.warning.width == 0 || inside(squeezed.warning, {0, 0, 64, 48}));
    const StartupPictureLayout none = startupPictureLayout(1024, 768, 315, 100, 1, 2);
    EXPECT_EQ(none.warning.width, 0);
    EXPECT_EQ(none.warning.height, 0);
}

TEST(StartupWarningHold, TheWarningStandsTwoSecondsWhateverTheWarmUpTook)
{
    // Seconds on the test's clock between the warning's first showing and
    // the warm-up's end, as a cold and a warm start have it.
    const double warmUps[] = {0.0, 0.4, 1.99, 2.0, 7.5};
    for (const double warmUp : warmUps) {
        SCOPED_TRACE("warm-up " + std::to_string(warmUp) + " s");
        // The clock starts far from zero, so a hold that compared the bare clock with two seconds,
        // and not the time since the showing, would end at once and fail for the short warm-ups.
        const double shownAt = 100.0;
        double clock = shownAt + warmUp;
        std::vector<double> sleeps;
        int steps = 0;
        // The sleep moves the test's clock on by the time asked for, so the two seconds pass
        // without real waiting. If it left the clock alone, the hold would see no time go by.
        const bool held = holdWarning(
            shownAt, [&] { return clock; },
            [&](double seconds) {
                sleeps.push_back(seconds);
                clock += seconds;
            },
            [&] {
                ++steps;
                return true;
            });
        EXPECT_TRUE(held);
        // After a 0.4 s warm-up the clock must go from 100.4 to 102.0. The tiny slack on both
        // sides is for rounding in the summed sleeps.
        EXPECT_GE(clock - shownAt, kWarningShortestSeconds - 1e-9) << "the show started before two seconds";
        EXPECT_LE(clock - shownAt, std::max(warmUp, kWarningShortestSeconds) + 1e-9) << "waited longer than needed";
        // Even a warm-up of 7.5 s, with nothing left to wait for, must look at the window once, so
        // a request to end is still noticed.
        EXPECT_GE(steps, 1) << "the window is looked at";
        for (const double s : sleeps)
            EXPECT_LE(s, kWarningPollSeconds + 1e-12) << "a step too long for Esc to be felt at once";
        // Exactly 2.0 s belongs here too: at the limit there is nothing left, and not even a sleep
        // of zero may be asked for.
        if (warmUp >= kWarningShortestSeconds) {
            EXPECT_TRUE(sleeps.empty()) << "a long warm-up costs nothing more";
        }
    }
}

TEST(StartupWarningHold, EndingTheStartDuringTheWaitStopsItAtTheNextLook)
{
    double clock = 0.0;
    int steps = 0;
    // The step answers true for the first three looks and false at the fourth, which must end the
    // hold with false.
    const bool held = holdWarning(
        0.0, [&] { return clock; }, [&](double seconds) { clock += seconds; }, [&] { return ++steps < 4; });
    EXPECT_FALSE(held);
    EXPECT_EQ(steps, 4) << "no look after the one that said stop";
    // Four looks have at most three sleeps between them, so the clock stands well short of what an
    // endless row of polls would give.
    EXPECT_LE(clock, 3 * kWarningPollSeconds + 1e-9);
    EXPECT_LT(kWarningPollSeconds, 0.5) << "Esc and a termination signal are to be acted on within half a second";
}

TEST(StartupWarningHold, TimeLeftCountsFromTheFirstShowing)
{
    struct Case {
        double shownAt, now, left;
    };
    // The last two are the odd ones. A clock reading before the showing (9 against 10) gives 2 s
    // and not 3, and a negative showing time gives the full 2 s however late the clock is.
    const Case cases[] = {{10.0, 10.0, 2.0}, {10.0, 11.5, 0.5}, {10.0, 12.0, 0.0},
                          {10.0, 30.0, 0.0}, {10.0, 9.0, 2.0},  {-1.0, 50.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shownAt) + " -> " + std::to_string(c.now));
        EXPECT_NEAR(warningTimeLeft(c.shownAt, c.now), c.left, 1e-9);
    }
}

// Gives its tests a 320 x 240 window with a GL context of their own, opened in SetUp and closed in
// TearDown. The tests draw into it and read the pixels back through pixel(), in the same
// bottom-left coordinates the layout uses.
class StartupPictureGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumarack::enableDrivenMode();
        // None of the show's files, but one: data without any is refused.
        enginetest::writeFile(dir.file("unused.txt"), "not a file of the show\n");
        lumarack::setArchiveOverride(dir.path().c_str());
        lrkInitEx(kWidth, kHeight, 32, false, false, false, false, 0, -1, "data.pak", 60);
        // A group that fails to load ends SetUp here, and GoogleTest then skips the test's body,
        // so no draw runs without its GL functions.
        ASSERT_TRUE(loadGlGroup(GlGroup::Multitexture));
        ASSERT_TRUE(loadGlGroup(GlGroup::Framebuffer));
        ASSERT_TRUE(loadGlGroup(GlGroup::Shader));
    }
    // GoogleTest calls this even after a fatal failure in SetUp or in the test, so the window does
    // not stay open for the next one.
    void TearDown() override { lrkShutDown(); }

    // Reads one RGBA pixel with (0, 0) at the bottom left. Four bytes make a whole row under GL's
    // default pack alignment, so nothing is written past the array.
    std::array<unsigned char, 4> pixel(int x, int y) const
    {
        std::array<unsigned char, 4> px = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    // Destroyed with the fixture, after TearDown, so the directory the archive override points to
    // is still there while the engine shuts down.
    enginetest::ScratchDir dir;
};

TEST_F(StartupPictureGl, DrawsTheBannerOnBlackAndABarFilledAsFarAsTheWarmUpGot)
{
    StartupPicture picture(StartupWarning::Flashing);
    // Whatever the window held before goes.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    picture.draw(1, 4);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const StartupPictureLayout l = picture.layout(kWidth, kHeight, 1, 4);
    // The window was cleared to red just before, so a red channel of 0 can only come from the
    // picture's own black.
    EXPECT_EQ(pixel(2, 2)[0], 0) << "the window around the picture is black";
    EXPECT_EQ(pixel(kWidth - 3, kHeight - 3)[0], 0);

    // The banner is a picture, not black: some of its middle row is lit.
    int lit = 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(l.banner.width) * 4);
    glReadPixels(l.banner.x, l.banner.y + l.banner.height / 2, l.banner.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 row.data());
    // A pixel counts as lit when its three channels add up to more than 60 of 765, which leaves
    // out near-black; more than a tenth of the row has to be lit.
    for (int x = 0; x < l.banner.width; ++x)
        lit += row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2] > 60 ? 1 : 0;
    EXPECT_GT(lit, l.banner.width / 10) << "no banner drawn";

    // Kept for the second draw as well: the pass count changes the fill's length, not the bar's
    // place.
    const int middle = l.bar.y + l.bar.height / 2;
    // The samples lie a little inside both ends of the fill and a little beyond its right end, so
    // rounding at the edge itself does not decide the result.
    EXPECT_EQ(pixel(l.filled.x + 1, middle)[0], 255) << "the filled part is white";
    EXPECT_EQ(pixel(l.filled.x + l.filled.width - 2, middle)[0], 255);
    EXPECT_EQ(pixel(l.filled.x + l.filled.width + 2, middle)[0], 0) << "the rest is black";
    // The bar's first column belongs to its border. The two limits tell it from the black
    // background and from the white fill.
    const auto frame = pixel(l.bar.x, middle);
    EXPECT_GT(frame[0], 60);
    EXPECT_LT(frame[0], 200) << "the frame is grey";

    // Done: filled to the end.
    picture.draw(4, 4);
    const StartupPictureLayout done = picture.layout(kWidth, kHeight, 4, 4);
    EXPECT_EQ(pixel(done.filled.x + done.filled.width - 2, middle)[0], 255);
}

TEST_F(StartupPictureGl, LeavesTheWarmUpsStateAsItFoundIt)
{
    StartupPicture picture(StartupWarning::Flashing);
    // As the warm-up has it between passes: scissored to one texel, blending
    // on, texturing on the second unit, its own matrices and viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Enabling texturing acts on the active unit, so the unit has to be chosen first. The later
    // check of GL_TEXTURE_2D likewise speaks for unit 1 only because that unit is found active
    // again.
    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glViewport(3, 4, 50, 60);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The odd extents make a matrix that is easily recognised: its first element is 2 / (7 - 0),
    // which is what the test looks for after the draw.
    glOrtho(0, 7, 0, 9, -1, 1);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);

    picture.draw(2, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "unit 1's texturing";
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 7.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
}

// The warning's rectangle read back: how many pixels are lit, and how many
// of those are the heading's amber (red well above blue).
struct WarningInk {
    int lit = 0;
    int amber = 0;
    // RGBA, four bytes to a pixel, bottom row first as glReadPixels delivers it.
    std::vector<unsigned char> pixels;
};

// Expects a rectangle from the layout of the picture just drawn; the tests check its size before
// calling.
WarningInk readWarning(const PictureRect& r)
{
    WarningInk ink;
    ink.pixels.resize(static_cast<std::size_t>(r.width) * r.height * 4);
    glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, ink.pixels.data());
    for (std::size_t i = 0; i < ink.pixels.size(); i += 4) {
        const int red = ink.pixels[i], green = ink.pixels[i + 1], blue = ink.pixels[i + 2];
        if (red + green + blue > 200)
            ++ink.lit;
        // Amber such as 200, 150, 40 passes, since 200 is over 40 + 80. White fails, because its
        // blue is as high as its red.
        if (red > 160 && red > blue + 80)
            ++ink.amber;
    }
    return ink;
}

TEST_F(StartupPictureGl, DrawsTheWarningUnderTheBarAndTheReducedOneWhenFlashingIsReduced)
{
    struct Case {
        StartupWarning warning;
        const char* name;
    };
    const Case cases[] = {{StartupWarning::Flashing, "flashing"}, {StartupWarning::ReducedFlashing, "reduced"}};
    std::vector<std::vector<unsigned char>> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picture for each kind, on a window cleared to red again, so what the first one
        // drew cannot pass for the second.
        StartupPicture picture(c.warning);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        picture.draw(1, 4);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const StartupPictureLayout l = picture.layout(kWidth, kHeight, 1, 4);
        ASSERT_GT(l.warning.width, 0);
        ASSERT_GT(l.warning.height, 0);
        const WarningInk ink = readWarning(l.warning);
        const int area = l.warning.width * l.warning.height;
        // Text on black: some of it lit, most of it not, and the heading amber.
        EXPECT_GT(ink.lit, area / 40) << "no warning text drawn";
        // The red clear colour would itself count as lit (255 is over 200) and as amber, so this
        // upper limit also catches a warning area that was never painted over.
        EXPECT_LT(ink.lit, area / 2) << "the warning area is filled, not lettered";
        EXPECT_GT(ink.amber, area / 200) << "no amber heading";
        // Between the bar and the warning, and under it: black.
        EXPECT_EQ(pixel(kWidth / 2, (l.warning.y + l.warning.height + l.bar.y) / 2)[0], 0);
        EXPECT_EQ(pixel(kWidth / 2, l.warning.y / 2)[0], 0);
        drawn.push_back(ink.pixels);
    }
    // Both entries exist by now: a failed ASSERT in the loop leaves the whole test, not just that
    // round.
    EXPECT_NE(drawn[0], drawn[1]) << "the reduced show's warning reads the same as the full one's";
}

// On a full-HD window the warning is drawn at the size it was set, so what
// the viewer reads is exactly the compiled-in picture, not a blur of it.
TEST_F(StartupPictureGl, TheWarningMatchesItsCompiledInPictureAtFullSize)
{
    // Tall enough that the warning is drawn at its own size (no scaling): a
    // pixel-for-pixel match with the picture compiled in.
    lrkShutDown();
    // The small window from SetUp is closed first and this one takes its place, so the GL
    // functions are loaded again and TearDown closes this one.
    lrkInitEx(1920, 1080, 32, false, false, false, false, 0, -1, "data.pak", 60);
    ASSERT_TRUE(loadGlGroup(GlGroup::Multitexture));
    ASSERT_TRUE(loadGlGroup(GlGroup::Framebuffer));
    ASSERT_TRUE(loadGlGroup(GlGroup::Shader));
    StartupPicture picture(StartupWarning::Flashing);
    picture.draw(3, 4);
    const StartupPictureLayout l = picture.layout(1920, 1080, 3, 4);
    const branding::Image image = branding::flashingWarning();
    // Must hold before the comparison, which indexes the pixels read back with the image's width
    // and height.
    ASSERT_EQ(l.warning.width, image.width);
    ASSERT_EQ(l.warning.height, image.height);
    const WarningInk ink = readWarning(l.warning);
    int off = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The image is stored top row first with three bytes to a pixel, the read-back bottom
            // row first with four. For y = 0 this takes the image's last row.
            const unsigned char* want =
                image.pixels + (static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 3;
            const unsigned char* got = &ink.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            // Counts channels, not pixels, that are off by more than 2 of 255; the alpha read back
            // is left out.
            for (int k = 0; k < 3; ++k)
                off += std::abs(int(want[k]) - int(got[k])) > 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(off, 0) << "the warning is not drawn as it was set";
    // Two wholly black pictures would match as well, so something has to be lit.
    EXPECT_GT(ink.lit, 0);
}

} // namespace
