// The beat's light in the scene programs, on Mesa (run under Xvfb): each
// program is drawn twice at the same moment of the show, once at the top of
// the beat's swell and once at the end of the beat, and the two pictures are
// compared the way the flash check compares frames: the mean relative
// luminance (linear sRGB) of each cell of a 24 x 24 grid. A quarter of the
// cells changing by a tenth or more is a whole-screen transition, and the
// beat comes about twice a second, so every program must stay under that.
#include "demo/cue_tables.h"
#include "program_rig.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kW = 192;
constexpr int kH = 108;
constexpr int kCells = 24;

double linear(unsigned char c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

class BeatLight : public ProgramRig {
protected:
    static void SetUpTestSuite() { open(kW, kH); }

    // The packed program of that name, or 0 when it does not link.
    static GLuint build(const char* file)
    {
        const Built b = buildFile(file);
        return b.linked == GL_TRUE ? b.program : 0;
    }

    // Draws the program at state o and music time ms as the effect would (a
    // loud level, no detail texture), but with the beat count and phase
    // given, and returns each cell's mean relative luminance of the picture
    // over black. The times are past the intro, where the beat is on.
    static std::vector<double> cellLuminance(GLuint program, int o, int ms, float count, float phase)
    {
        Frame f;
        f.state = o;
        f.ms = ms;
        f.beat = phase;
        f.count = count;
        const std::vector<unsigned char> px = draw(program, f);

        std::vector<double> cells(kCells * kCells, 0.0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
                const double alpha = p[3] / 255.0;
                const double l = alpha * (0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]));
                cells[(y * kCells / kH) * kCells + x * kCells / kW] += l;
            }
        const double perCell = static_cast<double>(kW / kCells) * (kH / kCells);
        for (double& c : cells)
            c /= perCell;
        return cells;
    }
};

struct Case {
    const char* file;
    int state, ms; // a state that shows the program, and a time in it
};

// Each program at one of its own states (the shader-id table of the effect).
const Case kCases[] = {
    {"raymarch.glsl", 3, 40000},   {"raymarch2.glsl", 13, 52000},  {"raymarch3.glsl", 7, 43500},
    {"raymarch4.glsl", 14, 58000}, {"raymarch5.glsl", 27, 95000},  {"raymarch6.glsl", 21, 70000},
    {"raymarch7.glsl", 25, 85000}, {"raymarch8.glsl", 28, 112000},
};

// The beat's whole-picture swell stays under a flash: fewer than a quarter of
// the cells brighten by a tenth in relative luminance between the end of a
// beat and the top of the next one's swell, and the picture still moves with
// the beat somewhere.
TEST_F(BeatLight, SwellOnTheBeatStaysUnderAWholeScreenFlash)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const GLuint program = build(c.file);
        ASSERT_NE(program, 0u) << c.file << " did not build";
        // The beat struck is the bar's first (some programs light harder on
        // it): the count a multiple of four. Phase 1 is the beat itself; the
        // swell is at its top about a tenth of a beat later. Before it, the
        // very end of the bar's last beat.
        const double beats = c.ms / (60000.0 / demo::kBeatsPerMinute);
        const float downbeat = 4.0f * static_cast<float>(std::floor(beats / 4.0));
        double largest = 0.0;
        int flashing = 0;
        const std::vector<double> before = cellLuminance(program, c.state, c.ms, downbeat - 1.0f, 0.02f);
        for (float phase : {1.0f, 0.95f, 0.9f, 0.85f}) {
            const std::vector<double> on = cellLuminance(program, c.state, c.ms, downbeat, phase);
            int changed = 0;
            for (std::size_t i = 0; i < on.size(); ++i) {
                largest = std::max(largest, std::abs(on[i] - before[i]));
                if (std::abs(on[i] - before[i]) >= 0.1)
                    ++changed;
            }
            flashing = std::max(flashing, changed);
        }
        EXPECT_LT(flashing, kCells * kCells / 4)
            << c.file << ": " << flashing << " of " << kCells * kCells << " cells change by 0.1 or more on the beat";
        EXPECT_GT(largest, 0.002) << c.file << " no longer moves with the beat at all";
    }
}

} // namespace
