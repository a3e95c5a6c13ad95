// The scene programs' output dither (finish() in content/shaders/prelude.glsl)
// on real Mesa: a level between two bytes comes out as both bytes in the
// right proportion instead of one flat rounded level; black and white stay
// exact; the same frame time gives the same pixels and another time others.
#include "gl_support.h"

#include "render/shader_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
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

    std::vector<Rgba> draw(float level, float seconds)
    {
        targets.bindScreenFBO(targets.screenTexture);
        glDisable(GL_BLEND);
        program.bind();
        program.setUniform1f("level", level);
        program.setUniform1f("timenotick", seconds);
        program.setUniform1f("scrw", kSize);
        program.setUniform1f("scrh", kSize);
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
        for (const Rgba& p : pixels) {
            sum += p.r;
            below += p.r < c.level ? 1 : 0;
            above += p.r > c.level ? 1 : 0;
            ASSERT_LE(std::abs(p.r - c.level), 2.0) << int(p.r);
        }
        EXPECT_GT(below, static_cast<int>(pixels.size()) / 20);
        EXPECT_GT(above, static_cast<int>(pixels.size()) / 20);
        EXPECT_NEAR(sum / pixels.size(), c.level, 0.2);
    }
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
