// The one-pass compositor against the six compositing passes, on Mesa, with
// the build's data.pak (its real images and scene programs, whatever they
// are): for every scene state, at full and half resolution and at two window
// sizes (one letterboxed, with odd sides), the window after each compositor
// is read back and every channel of every pixel must agree within 1 of 255.
// The GL state each leaves behind (what the host's fade overlay meets) must
// be the same too.
#include "demo/cue_tables.h"
#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/display_settings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run of the test. The size serves as the display mode, the window and the area read back, so
// all three agree.
struct Case {
    int width;
    int height;
    bool lowRes;
};

// Builds names such as 501x403_half. GoogleTest accepts only letters, digits and underscores here,
// and each name in the suite must be unique.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
           (info.param.lowRes ? "_half" : "_full");
}

void quietLog(const char*, void*) {}

// The show's start-up, as far as the frame needs it, on a hidden window.
class Show {
public:
    explicit Show(const Case& c)
        : settings([c](int index, DisplayMode& out) {
              if (index != 0)
                  return false;
              out = {static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), 32, 60};
              return true;
          })
    {
        settings.lowResRenderTargets = c.lowRes;
        installDisplaySettings(&settings);
        lumarack::enableDrivenMode();
        lumarack::setLogSink(&quietLog, nullptr);
        lumarack::setArchiveOverride(M3917_DATA_PAK);
        // 16:9: a window of another shape is letterboxed.
        lrkInitEx(c.width, c.height, 32, false, false, false, false, 0, 2, "data.pak", 60);
        lrkUploadTextures();
        lrkPlaySong(1);
        startGl();
        setScreenSize(settings.width(), settings.height());
        renderTargets.init();
        ShaderManager::create();
        spectrumMeter = &meter;
        beatClock = &clock;
        effect.init(0, 138000);
    }

    // The body runs before the members are destroyed, so the global pointers to settings, meter
    // and clock are cleared while those objects still exist. Targets and programs are released
    // before the engine shuts down.
    ~Show()
    {
        // The choice of compositor outlives this object, and each case begins by asserting that it
        // is the one-pass one.
        setCompositing(Compositing::OnePass);
        renderTargets.release();
        ShaderManager::release();
        lrkShutDown();
        spectrumMeter = nullptr;
        beatClock = nullptr;
        lumarack::setArchiveOverride(nullptr);
        lumarack::setLogSink(nullptr, nullptr);
        installDisplaySettings(nullptr);
    }

    // These are constructed before the constructor's body runs, so the pointers it installs refer
    // to finished objects.
    DisplaySettings settings;
    MainEffect effect;
    SpectrumMeter meter{kShowSpectrumHistory};
    BeatClock clock{kShowBeatsPerMinute, kShowBeatOffsetMicros};
};

// What one compositor left behind: the whole window and the GL state. composite() overwrites every
// initial value here.
struct Picture {
    std::vector<std::uint8_t> pixels; // RGBA, rows bottom first
    GLint blendSrc = 0, blendDst = 0, program = -1, activeUnit = 0;
    GLint texture2D = 0, textureRect = 0;
    GLboolean blend = GL_TRUE, texture2DEnabled = GL_FALSE;
};

// Draws the plan with one compositor over a window cleared to opaque black, so neither result can
// show through in the other, and areas that neither draws compare equal. The scene pass must have
// run already.
Picture composite(const FramePlan& plan, Compositing compositing, int width, int height)
{
    setCompositing(compositing);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawComposite(plan);
    Picture p;
    p.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // Rows are packed without padding, to fill the buffer exactly: 501 x 403 x 4 is 807612 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels.data());
    glGetIntegerv(GL_BLEND_SRC, &p.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &p.blendDst);
    glGetIntegerv(GL_CURRENT_PROGRAM, &p.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &p.activeUnit);
    // Texture bindings and the 2D enable belong to the active unit, so they compare like with like
    // only when activeUnit agrees too.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &p.texture2D);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &p.textureRect);
    p.blend = glIsEnabled(GL_BLEND);
    p.texture2DEnabled = glIsEnabled(GL_TEXTURE_2D);
    return p;
}

// The largest difference of any channel of any pixel.
int largestDifference(const Picture& a, const Picture& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// The frame of the show at this position, its scene drawn.
FramePlan sceneAt(Show& show, std::int32_t position)
{
    lumarack::setDrivenClock(position, 1.0f / 60.0f);
    lrkUpdateTimer();
    const FramePlan plan = planFrame(readFrameInputs(show.effect), static_cast<float>(position) / 138000.0f);
    drawScenePass(plan);
    return plan;
}

// The one pass keeps its sample of the background while it stands still; in
// the first state it scrolls on every frame, and each frame must show its
// own offset, not a sample kept from an earlier frame.
TEST(CompositeScroll, AScrollingBackgroundIsSampledAnewOnEveryFrame)
{
    const Case c{640, 360, false};
    Show show(c);
    ASSERT_EQ(activeCompositing(), Compositing::OnePass);
    const std::int32_t start = show.effect.sceneTrack.allPulses().at(0).start;
    float lastScroll = 0.0f;
    for (int frame = 0; frame < 3; ++frame) {
        const FramePlan plan = sceneAt(show, start + 400 + 250 * frame);
        ASSERT_EQ(plan.inputs.state, 0);
        const float scroll =
            compositeValues(plan.inputs, plan.shaderId, plan.t, plan.width, plan.height, plan.lowRes).backgroundScroll;
        EXPECT_NE(scroll, lastScroll) << "frame " << frame << ": the background did not move";
        lastScroll = scroll;
        // One pass first: it must not show what it kept of the frame before.
        const Picture one = composite(plan, Compositing::OnePass, c.width, c.height);
        const Picture six = composite(plan, Compositing::SixPass, c.width, c.height);
        EXPECT_LE(largestDifference(one, six), 1) << "frame " << frame;
    }
}

class CompositeEquality : public testing::TestWithParam<Case> {};

TEST_P(CompositeEquality, OnePassMatchesSixPassesInEveryState)
{
    const Case c = GetParam();
    Show show(c);
    // Without this check, the loop might compare the six passes with themselves and pass.
    ASSERT_EQ(activeCompositing(), Compositing::OnePass) << "the one-pass program did not build on Mesa";

    int worst = 0;
    std::size_t worstCount = 0;
    for (int state = 0; state < static_cast<int>(demo::kSceneCues.size()); ++state) {
        // A little into the state, so the frame's position is its own.
        const std::int32_t position = show.effect.sceneTrack.allPulses().at(state).start;
        // The clock is set before the timer update, and both come before the frame's inputs are
        // read.
        lumarack::setDrivenClock(position, 1.0f / 60.0f);
        lrkUpdateTimer();
        // The position as a fraction of the 138000 ms given to effect.init(): 27706 ms gives about
        // 0.201. The last cue, at 138150 ms, gives slightly more than 1.
        const float t = static_cast<float>(position) / 138000.0f;
        const FramePlan plan = planFrame(readFrameInputs(show.effect), t);
        ASSERT_EQ(plan.inputs.state, state);
        // The scene is drawn once for both compositors, so a difference in the pictures comes from
        // the compositing alone.
        drawScenePass(plan);

        const Picture six = composite(plan, Compositing::SixPass, c.width, c.height);
        const Picture one = composite(plan, Compositing::OnePass, c.width, c.height);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "state " << state;

        // Every channel of every pixel within 1 of 255.
        int stateWorst = 0;
        std::size_t worstAt = 0;
        std::size_t offByOne = 0;
        for (std::size_t i = 0; i < six.pixels.size(); ++i) {
            // Widened to int, since the difference of two bytes can be negative.
            const int d = std::abs(int(six.pixels[i]) - int(one.pixels[i]));
            offByOne += d == 1 ? 1 : 0;
            // The strict comparison keeps the first channel with the largest difference; worstAt
            // stays 0 when the pictures are equal.
            if (d > stateWorst) {
                stateWorst = d;
                worstAt = i;
            }
        }
        // Four bytes make a pixel. At width 501, byte 2014 is channel 2 of pixel 503, which is (2,
        // 1) counted from the bottom left.
        const int pixel = static_cast<int>(worstAt / 4);
        EXPECT_LE(stateWorst, 1) << "state " << state << ": channel " << worstAt % 4 << " of pixel (" << pixel % c.width
                                 << ", " << pixel / c.width << ") is " << int(one.pixels[worstAt]) << " in one pass, "
                                 << int(six.pixels[worstAt]) << " in six";
        worst = std::max(worst, stateWorst);
        worstCount += offByOne;

        // Expectations rather than assertions, so one differing state does not hide the results of
        // those after it.
        EXPECT_EQ(one.blendSrc, six.blendSrc) << "state " << state;
        EXPECT_EQ(one.blendDst, six.blendDst) << "state " << state;
        EXPECT_EQ(one.program, six.program) << "state " << state;
        EXPECT_EQ(one.activeUnit, six.activeUnit) << "state " << state;
        EXPECT_EQ(one.texture2D, six.texture2D) << "state " << state;
        EXPECT_EQ(one.textureRect, six.textureRect) << "state " << state;
        EXPECT_EQ(one.blend, six.blend) << "state " << state;
        EXPECT_EQ(one.texture2DEnabled, six.texture2DEnabled) << "state " << state;
    }
    // Printed on success too, so a drift within the tolerance can be seen. The count covers
    // differences of exactly 1, summed over the states.
    std::printf("largest difference over the %zu states: %d of 255; %zu channel values differ by 1\n",
                demo::kSceneCues.size(), worst, worstCount);
}

// 501 x 403 is narrower than 16:9, and its halves, 250.5 and 201.5, are not whole, which exercises
// rounding in the half-resolution case.
INSTANTIATE_TEST_SUITE_P(WindowsAndResolutions, CompositeEquality,
                         testing::Values(Case{640, 360, false}, Case{640, 360, true}, Case{501, 403, false},
                                         Case{501, 403, true}),
                         caseName);

} // namespace
