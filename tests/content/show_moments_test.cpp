// Moments of the show the scene programs shape on purpose, on Mesa (run
// under Xvfb), each program drawn as data.pak holds it with the uniforms the
// effect would set:
// - the intro cuts to a new shot on its accents, and holds a shot between;
// - the four-frame state 2 is a hit on state 1's shot, not another picture;
// - the sixth of a second of state 24 does not change the frame wholesale
//   from one frame to the next;
// - the beat's light is strong on a phrase's first beat and on the beat of
//   a cut, faint on the off-beats;
// - the closing image holds its light while the music fades;
// - the sponge's light holds as the camera flies through it, with no cut;
// - the neon strips' edges are blended, not stepped.
// Pictures are compared by the mean difference of their colour values
// (0 .. 1) and by their mean brightness.
#include "demo/cue_tables.h"
#include "engine/lumarack.h"
#include "program_rig.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kW = 192;
constexpr int kH = 108;

// One engine window and one off-screen target for the whole test program.
class ShowMoments : public ProgramRig {
public:
    static void SetUpTestSuite() { open(kW, kH); }
};

// The share of pixels whose colour changed by more than `levels` (of 255):
// a cut changes most of them, a drifting camera few.
double changedShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int levels = 25)
{
    int changed = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(a[i + k] - b[i + k]));
        if (d > levels)
            ++changed;
    }
    return changed / static_cast<double>(kW * kH);
}

double brightness(const std::vector<unsigned char>& a)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        sum += (a[i] + a[i + 1] + a[i + 2]) / (3.0 * 255.0);
    return sum / (kW * kH);
}

int ms(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000.0));
}

constexpr int kFrameMs = 17; // one frame at 60 fps

TEST_F(ShowMoments, TheIntroCutsOnItsAccentsAndHoldsItsShotsBetween)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch.glsl");
    ASSERT_NE(program, 0u);
    // Every third accent starts a new shot: across it the picture changes
    // far more than over the same time just before it (the intro is dim, so
    // changes of a few levels count).
    auto change = [&](int from, int to) {
        return changedShare(draw(program, onTheGrid(0, from)), draw(program, onTheGrid(0, to)), 6);
    };
    for (int cue : {3, 6, 9, 12, 15, 18}) {
        const int at = demo::kIntroCues[cue].start;
        const double across = change(at - kFrameMs, at + kFrameMs);
        const double before = change(at - 3 * kFrameMs, at - kFrameMs);
        EXPECT_GT(across, 0.2) << "intro accent " << cue;
        EXPECT_GT(across, 2.5 * before) << "no cut at intro accent " << cue << ": " << across << " across it, "
                                        << before << " just before";
    }
}

TEST_F(ShowMoments, TheFlashFrameIsAHitOnTheShotAroundIt)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch.glsl");
    ASSERT_NE(program, 0u);
    const demo::CueSpan hit = demo::kSceneCues[2];
    for (int at : {hit.start, (hit.start + hit.end) / 2, hit.end - 1}) {
        const std::vector<unsigned char> flash = draw(program, onTheGrid(2, at));
        const std::vector<unsigned char> shot = draw(program, onTheGrid(1, at));
        const double d = changedShare(flash, shot);
        // The same shot, coloured by the hit: near, but not the same picture.
        EXPECT_LT(d, 0.5) << "state 2 at " << at << " ms is another picture";
        EXPECT_GT(d, 0.02) << "state 2 at " << at << " ms shows nothing of its own";
        // And no brighter than the shot: a hit, not a flash.
        EXPECT_LT(brightness(flash), brightness(shot) * 1.15 + 0.01) << at;
    }
}

TEST_F(ShowMoments, TheShortSpiralShotChangesLittleFromFrameToFrame)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch.glsl");
    ASSERT_NE(program, 0u);
    const demo::CueSpan spiral = demo::kSceneCues[24];
    const int next = demo::kSceneCues[25].start;
    for (int at = spiral.start; at + kFrameMs < next; at += kFrameMs) {
        const double d = changedShare(draw(program, onTheGrid(24, at)), draw(program, onTheGrid(24, at + kFrameMs)));
        EXPECT_LT(d, 0.2) << "frame at " << at << " ms";
    }
}

TEST_F(ShowMoments, TheBeatsLightFollowsThePhraseAndTheCuts)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch.glsl");
    ASSERT_NE(program, 0u);
    // The light's rise: the frame near the top of the beat's swell against
    // the same frame with the beat gone, everything else alike.
    auto rise = [&](int state, int at, float count) {
        ShowMoments::Frame top = onTheGrid(state, at);
        top.count = count;
        top.beat = 0.85f;
        ShowMoments::Frame none = top;
        none.beat = 0.0f;
        return brightness(draw(program, top)) - brightness(draw(program, none));
    };
    const int mid = ms(33.0); // state 3, far from its start
    const double phrase = rise(3, mid, 16.0 * 20.0);
    const double bar = rise(3, mid, 16.0 * 20.0 + 4.0);
    const double offBeat = rise(3, mid, 16.0 * 20.0 + 1.0);
    EXPECT_GT(offBeat, 0.0) << "the off-beats still breathe";
    EXPECT_GT(bar, offBeat * 1.5) << "a bar's first beat: " << bar << ", an off-beat: " << offBeat;
    EXPECT_GT(phrase, bar * 1.3) << "a phrase's first beat: " << phrase << ", a bar's: " << bar;
    // An off-beat that comes with a cut is as strong as a phrase's first beat.
    const double cut = rise(3, demo::kSceneCues[3].start + 100, 16.0 * 20.0 + 1.0);
    EXPECT_GT(cut, phrase * 0.8) << "on the cut: " << cut << ", a phrase's first beat: " << phrase;
}

TEST_F(ShowMoments, TheClosingImageHoldsItsLightAsTheMusicFades)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch8.glsl");
    ASSERT_NE(program, 0u);
    for (int at : {demo::kShowEndMs - 500, demo::kShowEndMs - kFrameMs}) {
        ShowMoments::Frame loud = onTheGrid(46, at);
        loud.level = 2.0f;
        loud.beat = 0.9f;
        ShowMoments::Frame quiet = loud;
        quiet.level = 0.1f;
        quiet.beat = 0.05f;
        const double a = brightness(draw(program, loud));
        const double b = brightness(draw(program, quiet));
        EXPECT_LT(std::fabs(a - b), 0.1 * a) << at << " ms: " << a << " loud, " << b << " quiet";
    }
}

TEST_F(ShowMoments, TheSpongesLightHoldsAlongItsShaft)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch6.glsl");
    ASSERT_NE(program, 0u);
    // State 21, the sponge's long shot, at a steady level: nothing cuts
    // and the music does not change, so the picture should not lose a
    // quarter of its brightness within 0.4 s anywhere (the camera passing
    // the side passages once took half of it).
    const int from = demo::kSceneCues[21].start + 200;
    const int to = demo::kSceneCues[22].start - 200;
    constexpr int kStepMs = 50;
    std::vector<double> light;
    for (int at = from; at < to; at += kStepMs)
        light.push_back(brightness(draw(program, onTheGrid(21, at))));
    ASSERT_GT(light.size(), 100u);
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < light.size(); ++i)
        for (std::size_t j = i + 1; j < light.size() && j <= i + 400 / kStepMs; ++j)
            if (light[i] > 0.0 && 1.0 - light[j] / light[i] > worst) {
                worst = 1.0 - light[j] / light[i];
                worstAt = i;
            }
    EXPECT_LT(worst, 0.25) << "the light falls by " << worst * 100.0 << " % within 0.4 s from "
                           << from + static_cast<int>(worstAt) * kStepMs << " ms";
}

TEST_F(ShowMoments, TheSpongesFarEndKeepsItsGradient)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch6.glsl");
    ASSERT_NE(program, 0u);
    // The lamp down the shaft and its glow. Pushed into the tone curve's
    // shoulder (above about level 230), the whole far end maps to the last
    // few levels below white and shows as a flat disc of equal rows: the
    // near-white may cover the lamp's small core, not a wide patch round it
    // (a third of a percent of the frame; the flat disc took one percent).
    for (const auto& [state, at] : {std::pair{21, 70883}, std::pair{21, 74967}, std::pair{29, 119218}}) {
        const std::vector<unsigned char> px = draw(program, onTheGrid(state, at));
        int nearWhite = 0;
        for (std::size_t i = 0; i < px.size(); i += 4)
            if (0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2] >= 240.0)
                ++nearWhite;
        EXPECT_LT(nearWhite, kW * kH / 300) << nearWhite << " pixels near white at " << at << " ms";
    }
}

TEST_F(ShowMoments, TheNeonsEdgesAreBlendedNotStepped)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch.glsl");
    ASSERT_NE(program, 0u);
    // The finale's hall is lined with bright strips on dark walls. Their
    // edges are blended over a few pixels, so a jump of more than half the
    // range between two neighbouring pixels is rare; drawn hard, every
    // strip's edge was such a jump, and they crawled as the strips moved.
    for (int at : {ms(126.5), ms(129.9), ms(133.3)}) {
        const std::vector<unsigned char> px = draw(program, onTheGrid(38, at));
        int hard = 0;
        for (int y = 0; y + 1 < kH; ++y)
            for (int x = 0; x + 1 < kW; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
                for (std::size_t j : {i + 4, i + static_cast<std::size_t>(kW) * 4}) {
                    int d = 0;
                    for (int k = 0; k < 3; ++k)
                        d = std::max(d, std::abs(px[i + k] - px[j + k]));
                    if (d > 128)
                        ++hard;
                }
            }
        // Other edges (the ribs against the far hall) take a share too.
        EXPECT_LT(hard, kW * kH / 40) << hard << " hard steps at " << at << " ms";
    }
}

} // namespace
