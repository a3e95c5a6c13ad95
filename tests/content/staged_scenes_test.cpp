// The staged scenes of the terrain, the lotus and the pillars, on Mesa (run
// under Xvfb), each program drawn as data.pak holds it with the uniforms and
// the tint the effect would set for its state:
// - no object stands against the background with a hard edge in its alpha:
//   the compositor lays a dark copy of the alpha, offset by a twentieth of
//   the frame, under the scene, so such an edge would print the object's
//   silhouette on the background;
// - the lotus's heart grades from its core to its rim, not a flat disc of
//   near-white;
// - the terrain's near slopes carry fine relief, not smooth blobs;
// - shaded snow on the terrain stays grey-blue snow, not cyan paint.
#include "demo/frame_values.h"
#include "program_rig.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

// One engine window and one off-screen target for the whole test program.
class StagedScenes : public ProgramRig {
public:
    static void SetUpTestSuite() { open(kW, kH); }

    // Draws the program at state o and music time ms as the show would: the
    // beat phase and count from the song's beat grid, a middling level, the
    // state's tint, no detail texture; reads back RGBA.
    static std::vector<unsigned char> draw(GLuint program, int o, int ms)
    {
        Frame f = onTheGrid(o, ms);
        const TintColour tint = tintForState(o);
        f.red = tint.red;
        f.green = tint.green;
        f.blue = tint.blue;
        return ProgramRig::draw(program, f);
    }
};

// Rec. 601 luma of pixel (x, y), 0 .. 255.
double luma(const std::vector<unsigned char>& px, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
    return 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
}

double alphaAt(const std::vector<unsigned char>& px, int x, int y)
{
    x = std::clamp(x, 0, kW - 1);
    y = std::clamp(y, 0, kH - 1);
    return px[(static_cast<std::size_t>(y) * kW + x) * 4 + 3] / 255.0;
}

// The silhouette the compositor's shadow prints on the background: the
// share of pixels where the alpha offset by a twentieth of the frame (the
// shadow's reach, in the direction `angle` it circles through) exceeds the
// alpha there by more than a half. A soft fade of the alpha gives a soft
// darkening that stays under the half; an object edge against the
// background gives its outline.
double silhouetteShare(const std::vector<unsigned char>& px, double angle)
{
    const int dx = static_cast<int>(std::lround(kW * 0.05 * std::sin(angle)));
    const int dy = static_cast<int>(std::lround(kH * 0.05 * std::cos(angle)));
    int count = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (alphaAt(px, x - dx, y - dy) - alphaAt(px, x, y) > 0.5)
                ++count;
    return count / static_cast<double>(kW * kH);
}

struct Shot {
    const char* file;
    int state;
    int ms;
};

TEST_F(StagedScenes, ObjectsStandOnABackdropAndPrintNoSilhouette)
{
    ASSERT_TRUE(ready) << "no GL target";
    const Shot shots[] = {
        {"raymarch8.glsl", 28, 109209}, {"raymarch8.glsl", 28, 112942}, {"raymarch8.glsl", 28, 116676},
        {"raymarch8.glsl", 37, 124162}, {"raymarch8.glsl", 46, 137040}, {"raymarch7.glsl", 19, 63850},
        {"raymarch7.glsl", 25, 80789},  {"raymarch7.glsl", 25, 88763},  {"raymarch7.glsl", 40, 135792},
    };
    for (const Shot& s : shots) {
        const GLuint program = programOf(s.file);
        ASSERT_NE(program, 0u) << s.file;
        const std::vector<unsigned char> px = draw(program, s.state, s.ms);
        double worst = 0.0;
        for (int k = 0; k < 8; ++k)
            worst = std::max(worst, silhouetteShare(px, k * 0.7853982));
        EXPECT_LT(worst, 0.005) << s.file << " state " << s.state << " at " << s.ms << " ms";
    }
}

TEST_F(StagedScenes, TheLotusHeartGradesFromItsCoreToItsRim)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch8.glsl");
    ASSERT_NE(program, 0u);
    for (int at : {109209, 112942, 116676}) {
        const std::vector<unsigned char> px = draw(program, 28, at);
        // The heart is the brightest thing in the picture: its middle is the
        // centre of the brightest thousandth of the pixels.
        std::vector<double> all;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                all.push_back(luma(px, x, y));
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        const double top = sorted[sorted.size() - sorted.size() / 1000 - 1];
        double cx = 0.0, cy = 0.0;
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (all[static_cast<std::size_t>(y) * kW + x] >= top) {
                    cx += x;
                    cy += y;
                    ++n;
                }
        ASSERT_GT(n, 0);
        cx /= n;
        cy /= n;
        // Over the heart's face (a disc a third of its radius across at this
        // size): light and dark within it, and next to nothing near white.
        double sum = 0.0, sum2 = 0.0;
        int inside = 0, white = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (std::hypot(x - cx, y - cy) > 10.0)
                    continue;
                const double v = luma(px, x, y);
                sum += v;
                sum2 += v * v;
                ++inside;
                if (v >= 245.0)
                    ++white;
            }
        const double mean = sum / inside;
        const double spread = std::sqrt(std::max(sum2 / inside - mean * mean, 0.0));
        EXPECT_GT(spread, 6.0) << at << " ms: the heart's face is flat (mean " << mean << ")";
        EXPECT_LT(white, inside / 20) << at << " ms: " << white << " of " << inside << " pixels near white";
    }
}

// The mean absolute difference of each pixel's luma from the mean of its
// four neighbours, over rows [y0, y1): fine relief gives a large figure,
// smooth shading a small one.
double relief(const std::vector<unsigned char>& px, int y0, int y1)
{
    double sum = 0.0;
    int n = 0;
    for (int y = std::max(y0, 1); y < std::min(y1, kH - 1); ++y)
        for (int x = 1; x < kW - 1; ++x) {
            const double around =
                (luma(px, x - 1, y) + luma(px, x + 1, y) + luma(px, x, y - 1) + luma(px, x, y + 1)) / 4.0;
            sum += std::fabs(luma(px, x, y) - around);
            ++n;
        }
    return sum / n;
}

TEST_F(StagedScenes, TheTerrainsNearSlopesCarryFineRelief)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch7.glsl");
    ASSERT_NE(program, 0u);
    const Shot shots[] = {{"raymarch7.glsl", 25, 82780},
                          {"raymarch7.glsl", 25, 88763},
                          {"raymarch7.glsl", 25, 90000},
                          {"raymarch7.glsl", 40, 135792}};
    for (const Shot& s : shots) {
        // The bottom third of the picture (GL rows start at the bottom): the
        // slopes nearest the camera.
        const double r = relief(draw(program, s.state, s.ms), 0, kH / 3);
        EXPECT_GT(r, 2.5) << "state " << s.state << " at " << s.ms << " ms";
    }
}

TEST_F(StagedScenes, ShadedSnowIsNotCyan)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch7.glsl");
    ASSERT_NE(program, 0u);
    for (int at : {84776, 86770, 88763}) {
        const std::vector<unsigned char> px = draw(program, 25, at);
        // Cyan: blue and green both far above red, on a surface bright
        // enough to be snow (shaded snow may be blue-grey, not teal).
        int cyan = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const int r = px[i], g = px[i + 1], b = px[i + 2];
            if (g + b > 200 && g - r > 40 && b - r > 40)
                ++cyan;
        }
        EXPECT_LT(cyan, kW * kH / 100) << at << " ms: " << cyan << " cyan pixels";
    }
}

} // namespace
