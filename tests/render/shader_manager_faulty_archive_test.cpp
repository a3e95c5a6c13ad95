// ShaderManager::create with an archive whose "raymarch3.glsl" does not
// compile and which lacks "raymarch5.glsl": both programs stay registered,
// find no uniforms and draw their vertex colour.
#include "gl_support.h"

#include "content/scene_programs.h"
#include "render/screen_quads.h"
#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <string>

using namespace rendertest;

namespace {

std::map<std::string, std::string> faultyArchive()
{
    std::map<std::string, std::string> files = goodScenePrograms();
    files["raymarch3.glsl"] = "void main() { gl_FragColor = not_a_colour; }\n";
    files.erase("raymarch5.glsl");
    return files;
}

class FaultyArchiveTest : public ShaderRegistryTest {
protected:
    FaultyArchiveTest() : ShaderRegistryTest("render-faulty", faultyArchive()) {}

    // The screen target, 8 x 8, after a screen quad drawn in `tint` with no
    // blending through the bound program; the window framebuffer, no
    // program and a white colour are back on return.
    std::vector<Rgba> drawTintedScreenQuad(GLubyte r, GLubyte g, GLubyte b)
    {
        glDisable(GL_BLEND);
        glColor3ub(r, g, b);
        targets.bindScreenFBO(targets.screenTexture);
        drawScreenQuad(false, false);
        const std::vector<Rgba> pixels = readPixels(8, 8);
        targets.bindWindowFramebuffer();
        ShaderProgram::unbind();
        glColor3ub(255, 255, 255);
        return pixels;
    }
};

TEST_F(FaultyArchiveTest, AllProgramsAreStillLoadedInOrder)
{
    ShaderManager* manager = ShaderManager::create();
    const std::string log = takeLog();

    std::size_t at = 0;
    std::vector<std::string> names;
    for (const content::SceneProgram& program : content::kScenePrograms)
        names.push_back(program.name);
    names.insert(names.end(), {"blurx", "blury"});
    for (const std::string& name : names) {
        const std::string line = std::string("ShaderManager::addShader(): Shader \"") + name + "\" loaded.\n";
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << name << " after " << at << " in\n" << log;
        at = found + line.size();
        EXPECT_NE(manager->getShader(name.c_str()), nullptr) << name;
    }
    EXPECT_TRUE(log.ends_with("ShaderManager::init() : Shaders created\n"
                              "ShaderManager::create(): ShaderManager instance created\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(FaultyArchiveTest, ABrokenProgramLogsItsInfoLogAndFindsNoUniforms)
{
    ShaderManager* manager = ShaderManager::create();
    const std::string log = takeLog();

    // The compile and link info logs come just before its "loaded" line.
    const std::size_t loaded = log.find("Shader \"raymarch3\" loaded.");
    const std::size_t previous = log.find("Shader \"raymarch2\" loaded.");
    const std::size_t compile = log.find("raymarch3, ", previous);
    ASSERT_NE(compile, std::string::npos) << log;
    EXPECT_LT(compile, loaded);
    EXPECT_NE(log.find("not_a_colour", previous), std::string::npos) << log;
    EXPECT_NE(log.find("raymarch3, ", compile + 1), std::string::npos) << "no link line:\n" << log;

    // One line names the file and says what stands in, before "loaded".
    const std::string named = "ShaderManager::init(): \"raymarch3.glsl\" does not compile; "
                              "\"raymarch3\" draws its vertex colour instead\n";
    const std::size_t namedAt = log.find(named);
    ASSERT_NE(namedAt, std::string::npos) << log;
    EXPECT_LT(namedAt, loaded);
    EXPECT_EQ(log.find("raymarch3.glsl", namedAt + named.size()), std::string::npos) << log;

    ShaderProgram* broken = manager->getShader("raymarch3");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->built);
    EXPECT_TRUE(broken->linked) << "the stand-in links";
    broken->bind();
    // The stand-in takes the effect's uniforms, so the gap is not logged;
    // anything else is still missing, and said once.
    EXPECT_TRUE(broken->setUniform1f("time", 1.0f));
    EXPECT_TRUE(broken->setUniform1i("e", 0));
    EXPECT_FALSE(broken->setUniform1i("tex0", 0));
    EXPECT_FALSE(broken->setUniform1i("tex0", 0));
    EXPECT_EQ(takeLog(), "ERROR: can't find uniform variable tex0 from raymarch3\n");

    // Binding it and drawing raise no GL error, and the scene shows the tint.
    const std::vector<Rgba> pixels = drawTintedScreenQuad(200, 40, 90);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (const Rgba& pixel : pixels)
        EXPECT_EQ(pixel, (Rgba{200, 40, 90, 255}));
}

TEST_F(FaultyArchiveTest, StartUpRaisesNoGlErrorForTheBrokenProgram)
{
    while (glGetError() != GL_NO_ERROR) {}
    ShaderManager::create();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FaultyArchiveTest, AMissingFileIsNamedAndItsProgramDrawsTheVertexColour)
{
    ShaderManager* manager = ShaderManager::create();
    const std::string log = takeLog();
    EXPECT_NE(log.find("ShaderManager::init(): \"raymarch5.glsl\" cannot be read from the archive; "
                       "\"raymarch5\" draws its vertex colour instead\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("raymarch5, "), std::string::npos) << "the stand-in compiles cleanly";

    ShaderProgram* standIn = manager->getShader("raymarch5");
    ASSERT_NE(standIn, nullptr);
    standIn->bind();
    // All twelve of the effect's uniforms are there.
    for (const char* uniform : {"scrw", "scrh", "state", "curstate", "beat", "alkuanalyzeri", "analyzer", "beatcount",
                                "oksennus", "time", "timenotick"})
        EXPECT_TRUE(standIn->setUniform1f(uniform, 1.0f)) << uniform;
    EXPECT_TRUE(standIn->setUniform1i("e", 0));
    EXPECT_EQ(takeLog(), "");
    const std::vector<Rgba> pixels = drawTintedScreenQuad(10, 200, 30);
    for (const Rgba& pixel : pixels)
        EXPECT_EQ(pixel, (Rgba{10, 200, 30, 255}));
}

} // namespace
