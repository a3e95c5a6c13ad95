// The scene programs as the show loads them from data.pak, on Mesa
// (run under Xvfb): each compiles and links with an empty info log, keeps all
// twelve uniforms the effect sets (a dropped one would log an error on every
// frame), draws something with both solid and see-through parts in its
// alpha, and looks different in two of the states that show it.
#include "content/scene_programs.h"
#include "program_rig.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kW = 160;
constexpr int kH = 90;

class ScenePrograms : public ProgramRig {
protected:
    static void SetUpTestSuite() { open(kW, kH); }

    // The cases name the packed programs by file.
    static Built build(const char* file) { return buildFile(file); }
};

struct Case {
    const char* file;
    int stateA, msA; // two states that show this program, and times in them
    int stateB, msB;
};

// Each program at two of its own states (the shader-id table of the effect).
const Case kCases[] = {
    {"raymarch.glsl", 0, 20000, 3, 33000},     {"raymarch2.glsl", 13, 52000, 35, 122000},
    {"raymarch3.glsl", 7, 43500, 26, 91500},   {"raymarch4.glsl", 14, 58000, 33, 120250},
    {"raymarch5.glsl", 27, 95000, 41, 135950}, {"raymarch6.glsl", 21, 70000, 29, 119200},
    {"raymarch7.glsl", 25, 85000, 31, 119550}, {"raymarch8.glsl", 28, 112000, 46, 136700},
};

// A program added to content/scene_programs.h needs its row above.
TEST(SceneProgramList, EveryListedProgramHasItsCase)
{
    for (const content::SceneProgram& program : content::kScenePrograms) {
        const auto found = std::find_if(std::begin(kCases), std::end(kCases),
                                        [&](const Case& c) { return std::string(c.file) == program.file; });
        EXPECT_NE(found, std::end(kCases)) << program.file << " has no row in kCases";
    }
}

// A location of -1 means the linker found no active uniform of that name, so declaring one without
// using it is not enough. Empty logs are required too, so a mere warning fails.
TEST_F(ScenePrograms, CompileAndLinkCleanlyAndKeepAllTwelveUniforms)
{
    ASSERT_TRUE(ready) << "no GL target";
    static const char* const uniforms[12] = {"scrw", "scrh",          "e",        "state",     "curstate",
                                             "beat", "alkuanalyzeri", "analyzer", "beatcount", "oksennus",
                                             "time", "timenotick"};
    for (const Case& c : kCases) {
        const Built b = build(c.file);
        ASSERT_NE(b.program, 0u) << c.file << " is not in data.pak";
        EXPECT_EQ(b.compiled, GL_TRUE) << c.file;
        EXPECT_EQ(b.linked, GL_TRUE) << c.file;
        EXPECT_EQ(b.compileLog, "") << c.file;
        EXPECT_EQ(b.linkLog, "") << c.file;
        for (const char* u : uniforms)
            EXPECT_GE(gl.uniformLocation(b.program, u), 0) << c.file << ": " << u;
    }
}

// Solid, clear and brightness are measured on the first state alone; the second serves only for
// the difference. Both draws use the same program, so the difference comes from the uniforms.
TEST_F(ScenePrograms, DrawSolidAndSeeThroughPartsAndDifferPerState)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const Built b = build(c.file);
        ASSERT_NE(b.program, 0u) << c.file;
        const std::vector<unsigned char> a = draw(b.program, c.stateA, c.msA);
        const std::vector<unsigned char> other = draw(b.program, c.stateB, c.msB);
        // Alpha from 128 to 230 counts as neither, so the two need not add up to the pixel total.
        int solid = 0, clear = 0;
        double brightness = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            if (a[i + 3] > 230)
                ++solid;
            if (a[i + 3] < 128)
                ++clear;
            brightness += (a[i] + a[i + 1] + a[i + 2]) / (3.0 * 255.0);
            for (int k = 0; k < 3; ++k)
                difference += std::abs(a[i + k] - other[i + k]) / 255.0;
        }
        // Of 14400 pixels, more than 720 must be solid and more than 144 clear.
        const double pixels = kW * kH;
        // Something is drawn, and the background gets its turn somewhere.
        EXPECT_GT(solid, pixels * 0.05) << c.file << " state " << c.stateA;
        EXPECT_GT(clear, pixels * 0.01) << c.file << " state " << c.stateA;
        EXPECT_GT(brightness / pixels, 0.02) << c.file << " is black";
        // Averaged over the three colour channels, the states must differ by more than about 7.65
        // steps of 255; alpha is left out.
        EXPECT_GT(difference / (pixels * 3.0), 0.03)
            << c.file << ": states " << c.stateA << " and " << c.stateB << " look the same";
    }
}

} // namespace
