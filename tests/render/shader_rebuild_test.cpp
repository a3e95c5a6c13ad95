// ShaderManager::rebuildSceneProgram on real Mesa, as the hot reload of a
// data directory calls it: a text that compiles replaces the registered
// program (and what it draws), one that does not leaves the last good one
// registered and drawing, with the compiler's words; a file that is not a
// scene program's is refused; nothing is left current.
#include "gl_support.h"

#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <string>

using namespace rendertest;

namespace {

// The argument is pasted in as GLSL text, so it must be three comma-separated float literals:
// "1.0, 0.0, 1.0" becomes vec4(1.0, 0.0, 1.0, 1.0), which reads back as 255, 0, 255, 255.
std::string solid(const char* rgb)
{
    return std::string("void main(){ gl_FragColor = vec4(") + rgb + ", 1.0); }\n";
}

class ShaderRebuildTest : public ShaderRegistryTest {
protected:
    // The pixel the registered "raymarch3" draws over the bound target.
    Rgba drawn()
    {
        targets.bindScreenFBO(targets.screenTexture);
        // Black is none of the colours the tests expect, so a draw that leaves no fragments cannot
        // pass for a program's output.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // With both matrices at identity the rectangle from -1 to 1 spans the whole target;
        // solid() has no vertex stage, so the fixed pipeline applies them.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Looked up by name on every call, so a replaced program is the one drawn. The instance
        // and the name must exist, as the result is dereferenced unchecked.
        ShaderManager::instance->getShader("raymarch3")->bind();
        glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
        ShaderProgram::unbind();
        const std::vector<Rgba> pixels = readPixels(8, 8);
        targets.bindWindowFramebuffer();
        // Row 4, column 4 of the 8 x 8 read-back, index 36: well inside the rectangle, away from
        // its edges.
        return pixels[4 * 8 + 4];
    }

    GLint currentProgram()
    {
        // Starts at -1 so that a query that writes nothing is not taken for 0, "no program".
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }
};

TEST_F(ShaderRebuildTest, ATextThatCompilesReplacesTheProgram)
{
    ShaderManager* manager = ShaderManager::create();
    std::string problem;
    ASSERT_TRUE(manager->rebuildSceneProgram("raymarch3.glsl", solid("1.0, 0.0, 1.0"), problem)) << problem;
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(drawn(), (Rgba{255, 0, 255, 255}));
    ShaderProgram* first = manager->getShader("raymarch3");
    ASSERT_TRUE(manager->rebuildSceneProgram("raymarch3.glsl", solid("0.0, 1.0, 0.0"), problem)) << problem;
    EXPECT_NE(manager->getShader("raymarch3"), first);
    // The replaced ShaderProgram object is still read here, so a rebuild may drop its GL handle
    // but must not free the object itself.
    EXPECT_EQ(first->program, 0u) << "the replaced program's GL objects are kept";
    EXPECT_EQ(drawn(), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderRebuildTest, ATextThatDoesNotCompileKeepsTheLastGoodOne)
{
    ShaderManager* manager = ShaderManager::create();
    std::string problem;
    ASSERT_TRUE(manager->rebuildSceneProgram("raymarch3.glsl", solid("1.0, 0.0, 1.0"), problem)) << problem;
    ShaderProgram* good = manager->getShader("raymarch3");
    takeLog();

    struct Case {
        const char* label;
        std::string text;
        const char* said; // in the problem
    };
    // The last text is 71680 spaces before a valid main, so its length is what gets it turned
    // down, not its syntax.
    const std::vector<Case> cases = {
        {"a syntax error", "void main(){ gl_FragColor = vec4(1.0) +; }\n", "syntax error"},
        {"an unknown name", "void main(){ gl_FragColor = nothing; }\n", "nothing"},
        {"no main", "float f(){ return 1.0; }\n", "main"},
        {"a text the compiler is not given", std::string(70 * 1024, ' ') + "void main(){}", "refused"},
    };
    for (const Case& c : cases) {
        problem.clear();
        EXPECT_FALSE(manager->rebuildSceneProgram("raymarch3.glsl", c.text, problem)) << c.label;
        EXPECT_NE(problem.find(c.said), std::string::npos) << c.label << ": " << problem;
        EXPECT_EQ(manager->getShader("raymarch3"), good) << c.label;
        EXPECT_TRUE(good->linked) << c.label;
        // Checked before drawn(), which unbinds on its way out and would hide a program left
        // current by the failed rebuild.
        EXPECT_EQ(currentProgram(), 0) << c.label;
        EXPECT_EQ(drawn(), (Rgba{255, 0, 255, 255})) << c.label;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderRebuildTest, OnlyASceneProgramsFileIsRebuilt)
{
    ShaderManager* manager = ShaderManager::create();
    ShaderProgram* blur = manager->getShader("blurx");
    std::string problem;
    // The source passed below compiles, so only the name can cause the refusal: "blurx" is a
    // registered program, and "raymarch3" lacks its ".glsl".
    for (const char* file : {"blurx", "blurx.glsl", "raymarch3", "bg.jpg", ""}) {
        problem.clear();
        EXPECT_FALSE(manager->rebuildSceneProgram(file, solid("1.0, 1.0, 1.0"), problem)) << file;
        EXPECT_FALSE(problem.empty()) << file;
    }
    EXPECT_EQ(manager->getShader("blurx"), blur);
}

} // namespace
