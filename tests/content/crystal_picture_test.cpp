// The crystal (raymarch2.glsl) as data.pak holds it, on Mesa under Xvfb,
// drawn with the uniforms the effect would set:
// - its alpha has no sharp outline against the background: the compositor
//   draws the alpha again, blurred and offset by 5 % of the frame, as a dark
//   shadow over the background, so an edge where the alpha drops from 1 to
//   0 next to the crystal would come out as a dark copy of its outline;
// - its lattice does not crawl: over consecutive frames at 60 fps the
//   second temporal difference of the luma, less that of the 4x4-box means,
//   stays small (turning detail finer than the pixel flickers there).
#include "program_rig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxW = 640;
constexpr int kMaxH = 360;

// An RGBA picture read back from the target, bottom row first.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    float alpha(int x, int y) const { return px[(static_cast<std::size_t>(y) * w + x) * 4 + 3] / 255.0f; }
    double luma(int x, int y) const
    {
        const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
};

class CrystalPicture : public ProgramRig {
protected:
    static GLuint program;

    static void SetUpTestSuite()
    {
        open(kMaxW, kMaxH);
        if (ready)
            program = programOf("raymarch2.glsl");
    }

    // The crystal at state o and music time ms (fractional, for frames at
    // 60 fps), w x h pixels, with the uniforms the effect sets: beat phase
    // from the song's beat grid, a middling level, no detail texture.
    static Picture draw(int o, double ms, int w, int h)
    {
        Picture pic;
        pic.w = w;
        pic.h = h;
        pic.px = ProgramRig::draw(program, onTheGrid(o, ms), w, h);
        return pic;
    }
};

GLuint CrystalPicture::program = 0;

// The share of pixels the compositor's shadow would darken as an outline:
// where the alpha, box-blurred over 5x5 pixels and taken 5 % of the frame's
// width away (in any of eight directions, as the shadow circles), exceeds
// the pixel's own alpha by more than 0.5. A wide, smooth alpha ramp keeps
// this near 0; a solid object on alpha 0 gives a band along its outline.
double outlineShare(const Picture& pic)
{
    const int w = pic.w, h = pic.h;
    std::vector<float> blurred(static_cast<std::size_t>(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    sum += pic.alpha(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
            blurred[static_cast<std::size_t>(y) * w + x] = sum / 25.0f;
        }
    const int off = static_cast<int>(std::lround(0.05 * w));
    double worst = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4.0;
        const int ox = static_cast<int>(std::lround(off * std::cos(a)));
        const int oy = static_cast<int>(std::lround(off * std::sin(a)));
        int count = 0, total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x + ox, sy = y + oy;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                ++total;
                if (blurred[static_cast<std::size_t>(sy) * w + sx] - pic.alpha(x, y) > 0.5f)
                    ++count;
            }
        worst = std::max(worst, static_cast<double>(count) / total);
    }
    return worst;
}

// The crawl over frames f[0..n-1]: the share of pixel values over the n-2
// second differences where |Y1 - (Y0 + Y2) / 2| less the same figure of the
// 4x4-box means exceeds 40 levels.
double crawlShare(const std::vector<Picture>& f)
{
    const int w = f[0].w, h = f[0].h;
    auto boxMean = [](const Picture& p, int x, int y) {
        const int bx = x / 4 * 4, by = y / 4 * 4;
        double sum = 0.0;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                sum += p.luma(bx + dx, by + dy);
        return sum / 16.0;
    };
    long count = 0, total = 0;
    for (std::size_t t = 0; t + 2 < f.size(); ++t)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::abs(f[t + 1].luma(x, y) - 0.5 * (f[t].luma(x, y) + f[t + 2].luma(x, y)));
                const double b =
                    std::abs(boxMean(f[t + 1], x, y) - 0.5 * (boxMean(f[t], x, y) + boxMean(f[t + 2], x, y)));
                ++total;
                if (d - b > 40.0)
                    ++count;
            }
    return static_cast<double>(count) / total;
}

struct Moment {
    int state;
    double ms;
};

// The states the crystal is shown in, where it stands against the
// background, at the frames a viewer sees longest.
const Moment kStaged[] = {{5, 42160}, {13, 50401}, {13, 52886}, {13, 55371}, {35, 122284}, {35, 123189}};

TEST_F(CrystalPicture, AlphaHasNoOutlineForTheShadowToCopy)
{
    ASSERT_NE(program, 0u) << "raymarch2.glsl did not build, or no GL target";
    for (const Moment& m : kStaged) {
        const Picture pic = draw(m.state, m.ms, 320, 180);
        EXPECT_LT(outlineShare(pic), 0.003) << "state " << m.state << " at " << m.ms << " ms";
    }
}

// The two long states: the one with the biggest folds, and the open lattice
// of thin sticks.
const Moment kLong[] = {{13, 52886}, {35, 122284}};

TEST_F(CrystalPicture, LatticeDoesNotCrawlFromFrameToFrame)
{
    ASSERT_NE(program, 0u) << "raymarch2.glsl did not build, or no GL target";
    for (const Moment& m : kLong) {
        std::vector<Picture> frames;
        for (int k = 0; k < 4; ++k)
            frames.push_back(draw(m.state, m.ms + k * 1000.0 / 60.0, kMaxW, kMaxH));
        const double crawl = crawlShare(frames);
        std::printf("state %d at %.0f ms: crawl %.3f %%\n", m.state, m.ms, crawl * 100.0);
        EXPECT_LT(crawl, 0.005) << "state " << m.state << " at " << m.ms << " ms";
    }
}

} // namespace
