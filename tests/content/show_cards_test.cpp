// The show's title, credits and end card, drawn by the scene programs as
// signed-distance text, on Mesa (run under Xvfb): each program is drawn as
// data.pak holds it and again with its text calls taken out (defined away
// in front of the program's own part), at the same moment of the show. Where
// a card should show, the pixels of its part of the frame differ; before and
// after it, and in states that carry no card, the two pictures are the same.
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
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

// One engine window and one off-screen target for the whole test program.
class ShowCards : public ProgramRig {
protected:
    static void SetUpTestSuite() { open(kW, kH); }
};

// The packed program, or the same with the three card calls defined away:
// the definitions go in front of the program's own part (source string 2),
// after the functions themselves, so only the calls vanish.
std::string programText(const char* file, bool withCards)
{
    const char* text = lrkGetText(file);
    if (!text)
        return {};
    std::string source = text;
    if (withCards)
        return source;
    const std::string own = "#line 1 2\n";
    const std::size_t at = source.rfind(own);
    if (at == std::string::npos)
        return {};
    source.insert(at, "#define drawTitle(c, a, u, t)\n"
                      "#define drawCredits(c, a, u, t, l)\n"
                      "#define drawEndCard(c, a, u, t)\n");
    return source;
}

struct Box { // part of the frame, as fractions of its width and height from the bottom left
    double x0, y0, x1, y1;
};

struct Case {
    const char* what;
    const char* file;
    int state;
    int ms;
    bool card; // the card shows at this moment
    Box box;   // where it shows
};

// The title and its subtitle in the middle; the credits and greetings in the
// lower half; the end card's two lines above and below the flower.
const Box kTitleBox{0.25, 0.35, 0.75, 0.7};
const Box kCreditsBox{0.05, 0.03, 0.95, 0.45};
const Box kEndBox{0.25, 0.03, 0.75, 0.97};
const int kFinaleStart = demo::kSceneCues[38].start;
const int kFinaleEnd = demo::kSceneCues[39].start;
const int kLastStart = demo::kSceneCues[46].start;

const Case kCases[] = {
    {"title, before it comes in", "raymarch.glsl", 0, 500, false, kTitleBox},
    {"title, shown", "raymarch.glsl", 0, 4000, true, kTitleBox},
    {"title, gone before the beat", "raymarch.glsl", 0, 11000, false, kTitleBox},
    {"credits, not at the finale's start", "raymarch.glsl", 38, kFinaleStart + 200, false, kCreditsBox},
    {"credits, first page", "raymarch.glsl", 38, kFinaleStart + 2000, true, kCreditsBox},
    {"greetings, first page", "raymarch.glsl", 38, kFinaleStart + 7300, true, kCreditsBox},
    {"greetings, second page", "raymarch.glsl", 38, kFinaleStart + 9300, true, kCreditsBox},
    {"credits, gone by the next cut", "raymarch.glsl", 38, kFinaleEnd - 40, false, kCreditsBox},
    {"credits, not in another state of the program", "raymarch.glsl", 3, 33000, false, kCreditsBox},
    {"end card, on the closing image", "raymarch8.glsl", 46, kLastStart + 600, true, kEndBox},
    {"end card, on the last frame", "raymarch8.glsl", 46, demo::kShowEndMs - 17, true, kEndBox},
    {"end card, not in the flower's earlier state", "raymarch8.glsl", 28, 112000, false, kEndBox},
};

TEST_F(ShowCards, AreDrawnWhenTheyShouldShowAndNotOtherwise)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const Built with = build(programText(c.file, true));
        const Built without = build(programText(c.file, false));
        ASSERT_EQ(with.linked, GL_TRUE) << c.file << with.compileLog;
        ASSERT_EQ(without.linked, GL_TRUE) << c.file << without.compileLog;
        const std::vector<unsigned char> a = draw(with.program, c.state, c.ms);
        const std::vector<unsigned char> b = draw(without.program, c.state, c.ms);
        int inBox = 0, changedInBox = 0, largestOutside = 0, largest = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d = std::max(d, std::abs(a[i + k] - b[i + k]));
                largest = std::max(largest, d);
                const double fx = (x + 0.5) / kW, fy = (y + 0.5) / kH;
                const bool inside = fx >= c.box.x0 && fx <= c.box.x1 && fy >= c.box.y0 && fy <= c.box.y1;
                if (inside) {
                    ++inBox;
                    if (d >= 48)
                        ++changedInBox;
                } else {
                    largestOutside = std::max(largestOutside, d);
                }
            }
        }
        if (c.card) {
            // Letters cover a fair part of their box, and the text stays in it
            // (the dark halo round the strokes reaches a little way out).
            EXPECT_GT(changedInBox, inBox * 0.02) << c.what << ": " << changedInBox << " of " << inBox;
            EXPECT_LT(largestOutside, 48) << c.what << ": the text reaches outside its box";
        } else {
            // Nothing drawn: the same picture, to the rounding of the compiler.
            EXPECT_LE(largest, 2) << c.what;
        }
        gl.deleteProgram(with.program);
        gl.deleteProgram(without.program);
    }
}

} // namespace
