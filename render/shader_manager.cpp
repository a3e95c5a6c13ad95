#include "render/shader_manager.h"

#include "content/scene_programs.h"
#include "engine/lumarack.h"
#include "render/blur_shaders.h"
#include "render/composite_program.h"

#include <deque>
#include <new>

// It declares and reads the scene programs' twelve uniforms (in a test the
// compiler cannot drop), so that the effect's setters find them and the log
// names the gap once instead of on every frame.
const char* const kMissingSceneFragmentSource =
    "uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount,"
    " oksennus, time, timenotick;"
    "uniform int e;"
    "void main(){"
    " float any = scrw + scrh + state + curstate + beat + alkuanalyzeri + analyzer + beatcount"
    " + oksennus + time + timenotick + float(e);"
    " gl_FragColor = any == -1.0e30 ? vec4(0.0) : gl_Color;"
    "}";

namespace {

// Every program ever built, kept for the life of the process: the registry
// and the effect hold plain pointers into it, and a deque never moves them.
std::deque<ShaderProgram>& programStore()
{
    static std::deque<ShaderProgram> store;
    return store;
}

ShaderProgram* newProgram()
{
    return &programStore().emplace_back();
}

} // namespace

ShaderManager* ShaderManager::create()
{
    if (instance != nullptr)
        return instance;
    instance = new (std::nothrow) ShaderManager;
    if (instance == nullptr)
        throw "ShaderManager::create(): Memory allocation error";
    instance->init();
    lrkMsg("ShaderManager::create(): ShaderManager instance created\n");
    return instance;
}

void ShaderManager::release()
{
    if (instance == nullptr)
        return;
    instance->programs.clear();
    delete instance;
    forgetCompositeProgram();
    instance = nullptr;
    lrkMsg("ShaderManager::release(): Instance deleted\n");
}

void ShaderManager::init()
{
    lrkMsg("ShaderManager::init() : Initializing shaders\n");

    for (const content::SceneProgram& scene : content::kScenePrograms) {
        if (onlyScenePrograms && onlyScenePrograms->count(scene.name) == 0)
            continue;
        ShaderProgram* program = newProgram();
        const char* source = lrkGetText(scene.file);
        if (source == nullptr) {
            lrkMsg("ShaderManager::init(): \"%s\" cannot be read from the archive; \"%s\" draws its vertex "
                   "colour instead\n",
                   scene.file, scene.name);
            source = kMissingSceneFragmentSource;
        }
        program->build(scene.name, source, nullptr);
        if (!program->linked && source != kMissingSceneFragmentSource) {
            // A program that does not link would raise a GL error on every
            // bind and draw with whatever program was current before it.
            lrkMsg("ShaderManager::init(): \"%s\" does not compile; \"%s\" draws its vertex colour "
                   "instead\n",
                   scene.file, scene.name);
            program->discard();
            program->build(scene.name, kMissingSceneFragmentSource, nullptr);
        }
        addShader(program);
    }

    ShaderProgram* blurX = newProgram();
    blurX->build("blurx", kBlurXFragmentSource, kBlurXVertexSource);
    addShader(blurX);
    ShaderProgram* blurY = newProgram();
    blurY->build("blury", kBlurYFragmentSource, kBlurYVertexSource);
    addShader(blurY);

    // Each build leaves its program current.
    ShaderProgram::unbind();
    lrkMsg("ShaderManager::init() : Shaders created\n");
}

bool ShaderManager::addShader(ShaderProgram* program)
{
    // A program that was never built has no name yet; it goes under "".
    const char* name = program->name != nullptr ? program->name : "";
    if (!program->built)
        lrkMsg("Added shader was not initialized: id %s", name);
    programs[name] = program;
    lrkMsg("ShaderManager::addShader(): Shader \"%s\" loaded.\n", name);
    return true;
}

bool ShaderManager::rebuildSceneProgram(const std::string& file, const std::string& source, std::string& problem)
{
    const content::SceneProgram* scene = nullptr;
    for (const content::SceneProgram& s : content::kScenePrograms)
        if (file == s.file)
            scene = &s;
    if (scene == nullptr) {
        problem = "\"" + file + "\" is not a scene program's file";
        return false;
    }
    ShaderProgram* program = newProgram();
    program->build(scene->name, source.c_str(), nullptr);
    ShaderProgram::unbind();
    if (!program->linked) {
        problem = program->problem;
        program->discard();
        return false;
    }
    // The one it replaces is looked up by nobody any more (the effect asks
    // by name every frame): its GL objects go, so that many saves do not
    // pile up compiled code.
    if (ShaderProgram* old = getShader(scene->name); old != nullptr && old != program)
        old->discard();
    programs[scene->name] = program;
    return true;
}

ShaderProgram* ShaderManager::getShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const auto found = programs.find(name);
    return found != programs.end() ? found->second : nullptr;
}
