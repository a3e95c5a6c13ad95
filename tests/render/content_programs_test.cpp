// The show's own scene programs (as data.pak holds them) through the real
// start-up: RenderTargets::init and ShaderManager::create on Mesa show no box
// and log nothing but the driver report and the registry's lines in order;
// no program leaves an info log, so none has a compile or link problem.
#include "gl_support.h"

#include "content/scene_programs.h"
#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendertest;

namespace {

TEST(ContentPrograms, StartUpIsCleanWithTheShowsScenePrograms)
{
    startEngineOn(M3917_CONTENT_SHADERS);
    RenderTargets targets;
    initTargets(targets, 640, 360);
    const std::string report = takeLog();
    EXPECT_TRUE(report.ends_with("FSAA MultiSample on framebuffers objects: 'true'\n")) << report;

    ShaderManager::create();
    std::string expected = "ShaderManager::init() : Initializing shaders\n";
    std::vector<std::string> names;
    for (const content::SceneProgram& program : content::kScenePrograms)
        names.push_back(program.name);
    names.insert(names.end(), {"blurx", "blury"});
    for (const std::string& name : names)
        expected += "ShaderManager::addShader(): Shader \"" + name + "\" loaded.\n";
    expected += "ShaderManager::init() : Shaders created\n"
                "ShaderManager::create(): ShaderManager instance created\n";
    EXPECT_EQ(takeLog(), expected);
    EXPECT_TRUE(takeBoxes().empty());
    ShaderManager::release();
    destroyTargets(targets);
}

} // namespace
