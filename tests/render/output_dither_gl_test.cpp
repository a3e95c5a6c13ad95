// The scene programs' output dither (finish() in content/shaders/prelude.glsl)
// on real Mesa: a level between two bytes comes out as both bytes in the
// right proportion instead of one flat rounded level; black and white stay
// exact; the same frame time gives the same pixels and another time others;
// the corners the compositor darkens carry a wider dither.
#include "gl_support.h"

#include "render/shader_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace rendertest;

namespace {

constexpr int kSize = 64;

std::string fileText(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The prelude as the programs have it (with the timeline and the beat's
// accents packed after it) and a scene that is one flat level everywhere.
const std::string kSource = fileText(M3917_PRELUDE) + "\n" + fileText(M3917_TIMELINE) + "\n" +
                            fileText(M3917_BEAT_ACCENTS) +
                            "\nuniform float level;\n"
                            "void main() { gl_FragColor = finish(vec3(level), 1.0); }\n";

class OutputDitherTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        initTargets(targets, kSize, kSize);
        program.build("dither-test", kSource.c_str(), nullptr);
        ShaderProgram::unbind();
        ASSERT_TRUE(program.linked) << takeLog();
        takeLog();
    }
    void TearDown() override
    {
        program.discard();
        EngineTest::TearDown();
    }

    // dimmerState: the uniform `state` (0.2 in the states the flare is
    // faint in, 1 in the others); loudness: `analyzer`, the flare's strength.
    std::vector<Rgba> draw(float level, float seconds, float dimmerState = 0.2f, float loudness = 0.0f)
    {
        targets.bindScreenFBO(targets.screenTexture);
        glDisable(GL_BLEND);
        program.bind();
        program.setUniform1f("level", level);
        program.setUniform1f("timenotick", seconds);
        program.setUniform1f("scrw", kSize);
        program.setUniform1f("scrh", kSize);
        program.setUniform1f("state", dimmerState);
        program.setUniform1f("analyzer", loudness);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        ShaderProgram::unbind();
        std::vector<Rgba> pixels = readPixels(kSize, kSize);
        targets.bindWindowFramebuffer();
        return pixels;
    }

    ShaderProgram program;
};

TEST_F(OutputDitherTest, ALevelBetweenBytesComesOutAsBothInProportion)
{
    const struct {
        double level; // in bytes
    } cases[] = {{100.5}, {40.25}, {200.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::vector<Rgba> pixels = draw(static_cast<float>(c.level / 255.0), 64.0f);
        double sum = 0.0;
        int below = 0;
        int above = 0;
        int counted = 0;
        for (int y = kSize / 4; y < kSize * 3 / 4; ++y) {
            for (int x = kSize / 4; x < kSize * 3 / 4; ++x) {
                const Rgba& p = pixels[y * kSize + x];
                sum += p.r;
                ++counted;
                below += p.r < c.level ? 1 : 0;
                above += p.r > c.level ? 1 : 0;
                ASSERT_LE(std::abs(p.r - c.level), 2.5) << int(p.r);
            }
        }
        EXPECT_GT(below, counted / 20);
        EXPECT_GT(above, counted / 20);
        EXPECT_NEAR(sum / counted, c.level, 0.2);
    }
}

// The compositor darkens the corners by the flare (strongest when loud) and
// the lens fall-off, rounding to 8 bits after each: one scene level of
// dither would be rounded away there, so the corners carry as many scene
// levels as make about one level of the finished frame, and still average
// to the scene's level.
TEST_F(OutputDitherTest, CornersTheCompositorDarkensCarryAWiderDither)
{
    const double level = 100.5;
    const std::vector<Rgba> pixels = draw(static_cast<float>(level / 255.0), 64.0f, 1.0f, 3.0f);
    auto spread = [&](int x0, int y0) {
        double sum = 0.0, squares = 0.0;
        const int n = 8;
        for (int y = y0; y < y0 + n; ++y) {
            for (int x = x0; x < x0 + n; ++x) {
                const double v = pixels[y * kSize + x].r;
                sum += v;
                squares += (v - level) * (v - level);
            }
        }
        return std::pair<double, double>{sum / (n * n), std::sqrt(squares / (n * n))};
    };
    const auto [middleMean, middleSpread] = spread(kSize / 2 - 4, kSize / 2 - 4);
    const auto [cornerMean, cornerSpread] = spread(0, 0);
    EXPECT_NEAR(middleMean, level, 0.6);
    EXPECT_NEAR(cornerMean, level, 1.5);
    EXPECT_LT(middleSpread, 1.0);
    EXPECT_GT(cornerSpread, 2.0 * middleSpread) << "middle " << middleSpread << ", corner " << cornerSpread;
}

TEST_F(OutputDitherTest, BlackAndWhiteStayExact)
{
    for (const float level : {0.0f, 1.0f}) {
        const unsigned char want = level > 0.5f ? 255 : 0;
        for (const Rgba& p : draw(level, 12.5f))
            ASSERT_EQ(p.r, want);
    }
}

TEST_F(OutputDitherTest, TheSameFrameTimeGivesTheSamePixelsAndAnotherOthers)
{
    const std::vector<Rgba> first = draw(0.5f, 30.0f);
    EXPECT_EQ(draw(0.5f, 30.0f), first);
    EXPECT_NE(draw(0.5f, 30.0f + 1.0f / 60.0f), first);
}

} // namespace
