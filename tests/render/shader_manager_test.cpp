// ShaderManager and ShaderProgram on real Mesa with an archive of eight
// programs that compile: the registry's log, its lifecycle, look-ups, the
// uniform setters and the info log.
#include "gl_support.h"

#include "content/scene_programs.h"
#include "render/gl_extensions.h"
#include "render/screen_quads.h"
#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

// The scene programs in the list's order, then the two blur programs.
const std::vector<const char*> kProgramNames = [] {
    std::vector<const char*> names;
    for (const content::SceneProgram& program : content::kScenePrograms)
        names.push_back(program.name);
    names.push_back("blurx");
    names.push_back("blury");
    return names;
}();

class ShaderManagerTest : public ShaderRegistryTest {
protected:
    // Starts at -1 so that a query which writes nothing cannot pass for 0, the value GL gives when
    // no program is current.
    GLint currentProgram()
    {
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }
};

TEST_F(ShaderManagerTest, CreateBuildsEveryProgramAndLogsThemInOrder)
{
    ShaderManager* manager = ShaderManager::create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ShaderManager::instance, manager);

    std::string expected = "ShaderManager::init() : Initializing shaders\n";
    for (const char* name : kProgramNames)
        expected += std::string("ShaderManager::addShader(): Shader \"") + name + "\" loaded.\n";
    expected += "ShaderManager::init() : Shaders created\n"
                "ShaderManager::create(): ShaderManager instance created\n";
    EXPECT_EQ(takeLog(), expected);
    EXPECT_TRUE(takeBoxes().empty());

    std::set<GLhandleARB> handles;
    for (const char* name : kProgramNames) {
        SCOPED_TRACE(name);
        ShaderProgram* program = manager->getShader(name);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->built);
        EXPECT_STREQ(program->name, name);
        EXPECT_NE(program->program, 0u);
        EXPECT_NE(program->fragmentShader, 0u);
        // Only the blur programs carry a vertex stage.
        EXPECT_EQ(program->vertexShader != 0, std::string(name).starts_with("blur"));
        GLint linked = 0;
        GlExtensions::glGetObjectParameterivARB(program->program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        EXPECT_EQ(linked, 1);
        handles.insert(program->program);
    }
    EXPECT_EQ(handles.size(), kProgramNames.size());
    EXPECT_EQ(manager->programs.size(), kProgramNames.size());
    EXPECT_EQ(currentProgram(), 0);
}

// The shader-cache helpers build only the scene programs of their share; the
// blur programs always come, and the choice holds until it is taken back.
TEST_F(ShaderManagerTest, CreateBuildsOnlyTheSceneProgramsAskedFor)
{
    for (const std::set<std::string>& only :
         {std::set<std::string>{"raymarch3", "raymarch7"}, std::set<std::string>{}}) {
        ShaderManager::onlyScenePrograms = only;
        ShaderManager* manager = ShaderManager::create();
        std::set<std::string> built;
        for (const auto& [name, program] : manager->programs) {
            EXPECT_TRUE(program->linked) << name;
            built.insert(name);
        }
        std::set<std::string> expected = only;
        expected.insert({"blurx", "blury"});
        EXPECT_EQ(built, expected);
        ShaderManager::release();
    }
    ShaderManager::onlyScenePrograms.reset();
    EXPECT_EQ(ShaderManager::create()->programs.size(), kProgramNames.size());
    takeLog();
}

TEST_F(ShaderManagerTest, CreateTwiceGivesTheSameInstanceSilently)
{
    ShaderManager* first = ShaderManager::create();
    // The GL handle is kept as well as the pointer, to show that the second create() does not
    // rebuild the programs inside the same instance.
    const GLhandleARB program = first->getShader("raymarch")->program;
    takeLog();
    EXPECT_EQ(ShaderManager::create(), first);
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(first->getShader("raymarch")->program, program);
}

TEST_F(ShaderManagerTest, ReleaseWithoutAnInstanceDoesNothing)
{
    // No create() comes first, so this covers the null instance: the call returns without logging
    // its "Instance deleted" line.
    ShaderManager::release();
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(ShaderManager::instance, nullptr);
}

TEST_F(ShaderManagerTest, ReleaseThenCreateBuildsEverythingAgain)
{
    ShaderProgram* before = ShaderManager::create()->getShader("blurx");
    // The old handle is copied so that it can be compared after the rebuild.
    const GLhandleARB oldProgram = before->program;
    takeLog();

    ShaderManager::release();
    EXPECT_EQ(takeLog(), "ShaderManager::release(): Instance deleted\n");
    EXPECT_EQ(ShaderManager::instance, nullptr);

    ShaderProgram* after = ShaderManager::create()->getShader("blurx");
    // The old object is still alive, so its address cannot be handed out again and a different
    // pointer proves a new build.
    EXPECT_NE(after, before);
    EXPECT_NE(after->program, oldProgram);
    EXPECT_NE(takeLog().find("Shader \"blurx\" loaded."), std::string::npos);
    // Programs outlive the registry that handed them out.
    EXPECT_TRUE(before->built);
    EXPECT_STREQ(before->name, "blurx");
}

TEST_F(ShaderManagerTest, GetShaderMatchesExactlyOrAnswersNull)
{
    ShaderManager* manager = ShaderManager::create();
    takeLog();
    // The next program number after the list's is not a program (yet).
    const std::string next = "raymarch" + std::to_string(content::kSceneProgramCount + 1);
    for (const std::string& name :
         {std::string("Raymarch"), std::string("raymarch "), next, std::string("blur"), std::string("")})
        EXPECT_EQ(manager->getShader(name.c_str()), nullptr) << "'" << name << "'";
    EXPECT_EQ(manager->getShader(nullptr), nullptr);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShaderManagerTest, AddShaderRegistersUnbuiltProgramsAndReplacesByName)
{
    ShaderManager* manager = ShaderManager::create();
    takeLog();

    ShaderProgram unbuilt;
    unbuilt.name = "later";
    EXPECT_TRUE(manager->addShader(&unbuilt));
    // Each message on its own line, though the first one's text has no newline.
    EXPECT_EQ(takeLog(), "Added shader was not initialized: id later\n"
                         "ShaderManager::addShader(): Shader \"later\" loaded.\n");
    EXPECT_EQ(manager->getShader("later"), &unbuilt);

    // Never built, so not even named: it goes under the empty name.
    ShaderProgram nameless;
    EXPECT_TRUE(manager->addShader(&nameless));
    EXPECT_EQ(manager->getShader(""), &nameless);
    takeLog();

    ShaderProgram replacement;
    replacement.build("raymarch", "void main(){ gl_FragColor = vec4(1.0); }", nullptr);
    ShaderProgram::unbind();
    takeLog();
    EXPECT_TRUE(manager->addShader(&replacement));
    EXPECT_EQ(takeLog(), "ShaderManager::addShader(): Shader \"raymarch\" loaded.\n");
    EXPECT_EQ(manager->getShader("raymarch"), &replacement);
    // The list's programs and the two blur programs, and the two added here.
    EXPECT_EQ(manager->programs.size(), kProgramNames.size() + 2);
}

TEST_F(ShaderManagerTest, SettersFindActiveUniformsAndLogEachMissingNameOnce)
{
    ShaderProgram* blurX = ShaderManager::create()->getShader("blurx");
    takeLog();
    // The setters write to the current program, so it has to be bound first.
    blurX->bind();
    EXPECT_TRUE(blurX->setUniform1f("xoff", 1.5f));
    EXPECT_TRUE(blurX->setUniform1f("alpha", 1.0f));
    EXPECT_TRUE(blurX->setUniform1i("tex", 0));
    EXPECT_EQ(takeLog(), "");

    // Frame after frame the same names miss: each is logged the first time.
    for (int frame = 0; frame < 3; ++frame) {
        // Nine misses over three frames give two log lines, one for each name, in the order in
        // which they first failed. The value passed makes no difference.
        EXPECT_FALSE(blurX->setUniform1f("yoff", 1.0f));
        EXPECT_FALSE(blurX->setUniform1i("texture", 0));
        EXPECT_FALSE(blurX->setUniform1f("yoff", 2.0f));
    }
    EXPECT_EQ(takeLog(), "ERROR: can't find uniform variable yoff from blurx\n"
                         "ERROR: can't find uniform variable texture from blurx\n");
    // The plain look-up shares the once-only logging with the setters and returns -1, GL's own
    // answer for an unknown uniform.
    EXPECT_EQ(blurX->getUniformLocation("missing"), -1);
    EXPECT_EQ(blurX->getUniformLocation("missing"), -1);
    EXPECT_EQ(takeLog(), "ERROR: can't find uniform variable missing from blurx\n");
    // Another program's miss of the same name is its own line.
    ShaderProgram* blurY = ShaderManager::create()->getShader("blury");
    ASSERT_NE(blurY, nullptr);
    blurY->bind();
    EXPECT_FALSE(blurY->setUniform1f("missing", 1.0f));
    EXPECT_EQ(takeLog(), "ERROR: can't find uniform variable missing from blury\n");
    ShaderProgram::unbind();
}

TEST_F(ShaderManagerTest, AUniformTheCompilerDroppedIsNotFound)
{
    ShaderProgram program;
    // `unused` is declared but never read, so it is not an active uniform and GL gives no location
    // for it. No bind() is needed before the setters, since build() leaves the program current.
    program.build("dropped",
                  "uniform float unused; uniform float used;"
                  "void main(){ gl_FragColor = vec4(used); }",
                  nullptr);
    EXPECT_EQ(takeLog(), "");
    EXPECT_FALSE(program.setUniform1f("unused", 1.0f));
    EXPECT_EQ(takeLog(), "ERROR: can't find uniform variable unused from dropped\n");
    EXPECT_TRUE(program.setUniform1f("used", 1.0f));
    ShaderProgram::unbind();
}

TEST_F(ShaderManagerTest, SetValuesReachTheProgram)
{
    ShaderProgram program;
    program.build("values",
                  "uniform float v; uniform int i;"
                  "void main(){ gl_FragColor = vec4(v, float(i) / 4.0, 0.0, 1.0); }",
                  nullptr);
    ShaderProgram::unbind();
    // Built programs start unbound here; the setters act on the current one.
    program.bind();
    EXPECT_TRUE(program.setUniform1f("v", 0.5f));
    EXPECT_TRUE(program.setUniform1i("i", 3));
    targets.bindScreenFBO(targets.screenTexture);
    drawScreenQuad(false, false);
    const std::vector<Rgba> pixels = readPixels(8, 8);
    targets.bindWindowFramebuffer();
    ShaderProgram::unbind();
    // Index 27 is 3 * 8 + 3, pixel (3, 3), well inside the quad. Red is 0.5 * 255 = 127.5 and
    // green 3 / 4 * 255 = 191.25; the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR(pixels[27].r, 128, 1);
    EXPECT_NEAR(pixels[27].g, 191, 1);
    EXPECT_EQ(pixels[27].b, 0);
}

TEST_F(ShaderManagerTest, BuildLeavesItsProgramCurrentAndUnbindClearsIt)
{
    ShaderProgram program;
    program.build("current", "void main(){ gl_FragColor = vec4(1.0); }", nullptr);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program.program));
    ShaderProgram other;
    // unbind() is static: called through an object that was never built, it still clears whichever
    // program is current.
    other.unbind();
    EXPECT_EQ(currentProgram(), 0);
    program.bind();
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program.program));
    ShaderProgram::unbind();
}

TEST_F(ShaderManagerTest, InfoLogLinesCarryTheProgramNameAndStayWithinTheBuffer)
{
    ShaderProgram clean;
    clean.build("clean", "void main(){ gl_FragColor = vec4(0.0); }", "void main(){ gl_Position = ftransform(); }");
    EXPECT_EQ(takeLog(), "");

    // Enough undeclared names for an info log far beyond 1024 characters.
    std::string source = "void main(){ float x = 0.0;";
    for (int i = 0; i < 200; ++i)
        source += " x += undeclared_name_" + std::to_string(i) + ";";
    source += " gl_FragColor = vec4(x); }";
    ShaderProgram broken;
    broken.build("broken", source.c_str(), nullptr);
    ShaderProgram::unbind();
    const std::string log = takeLog();
    // One line for the fragment shader, one for the link.
    ASSERT_TRUE(log.starts_with("broken, ")) << log;
    const std::size_t link = log.find("broken, ", 1);
    ASSERT_NE(link, std::string::npos) << log;
    EXPECT_NE(log.find("undeclared_name_0"), std::string::npos);
    // The info log, cut to the buffer, then the newline that ends its line.
    EXPECT_LE(link, std::string("broken, ").size() + 1023 + 1);
    EXPECT_EQ(log[link - 1], '\n') << "the link's line runs on from the shader's";
    EXPECT_TRUE(broken.built);
}

} // namespace
