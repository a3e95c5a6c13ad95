// shader_manager.h: ShaderManager, the registry of every GLSL program of the
// show by name.
//
// The host calls create() once, right after RenderTargets::init (the GL
// start-up before it filled GlExtensions), and release() once at shutdown; release() with no instance
// does nothing. create() builds the scene programs of content/scene_programs.h
// ("raymarch", "raymarch2" .. "raymarch8"), fragment-only, their sources read
// from the archive under the files that list names ("raymarch.glsl" ..), in
// its order, then the built-in "blurx" and "blury". The effect looks programs
// up by name every frame.
//
// A raymarch file the archive lacks, or one that does not compile, is logged
// and built from a stand-in that draws the vertex colour, so the show goes on
// and the gap is plain to see.
//
// Ownership: the ShaderProgram objects live until the process ends (pointers
// from getShader stay valid even after release); their GL objects are never
// deleted, the context goes with the engine right after release. The registry
// only refers to them.
#pragma once

#include "render/shader_program.h"

#include <map>
#include <optional>
#include <set>
#include <string>

class ShaderManager {
public:
    // The instance, built on the first call. Throws the text
    // "ShaderManager::create(): Memory allocation error" if it cannot be made.
    static ShaderManager* create();
    static void release();
    // The scene programs the next create() builds, by name; none set (the
    // default) builds all eight. The shader-cache helpers draw only a few of
    // the show's passes, and compiling the others would only delay them.
    static inline std::optional<std::set<std::string>> onlyScenePrograms;
    static inline ShaderManager* instance = nullptr;

    // Always true. Registers under program->name, replacing an earlier one;
    // a program that was never built is logged and registered all the same.
    bool addShader(ShaderProgram* program);
    // Exact, case-sensitive; null when nothing is registered under `name`.
    ShaderProgram* getShader(const char* name);

    // A scene program's new text (the hot reload of a data directory): built
    // into a new program, which replaces the registered one only when it
    // links, so a text that does not compile leaves the last good program
    // drawn. False, with the compiler's words in `problem`, when it does not
    // link or `file` is not a scene program's file. Between frames: leaves
    // no program current.
    bool rebuildSceneProgram(const std::string& file, const std::string& source, std::string& problem);

    std::map<std::string, ShaderProgram*> programs;

private:
    ShaderManager() = default;
    void init();
};

// Drawn instead of a raymarch program whose file is missing or does not
// compile: the vertex colour (the scene pass sets the tint), with the twelve
// uniforms the effect sets on every scene program.
extern const char* const kMissingSceneFragmentSource;
