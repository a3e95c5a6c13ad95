// scene_programs.h: the show's scene programs, one row each: the name the
// registry and the effect know it by, and its file (in content/shaders and,
// with the prelude in front, in data.pak).
//
// This list is the one place a scene program is named. content/CMakeLists.txt
// reads the rows (lines that start with M3917_SCENE_PROGRAM("...") to pack
// the files in this order; ShaderManager builds them in this order; the
// show's table of programs by shader id (programNames), the archive fuzzer,
// the benchmarks and the tests take names and files from here. Adding a
// program: see "Adding a scene program" in README.md.
//
// Plain data, no GL: anything may include it.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace content {

struct SceneProgram {
    const char* name;
    const char* file;
};

// Keep one row per line, in this shape: CMake reads them by that pattern.
// clang-format off
#define M3917_SCENE_PROGRAM(name, file) SceneProgram{name, file}
inline constexpr SceneProgram kScenePrograms[] = {
    M3917_SCENE_PROGRAM("raymarch", "raymarch.glsl"),
    M3917_SCENE_PROGRAM("raymarch2", "raymarch2.glsl"),
    M3917_SCENE_PROGRAM("raymarch3", "raymarch3.glsl"),
    M3917_SCENE_PROGRAM("raymarch4", "raymarch4.glsl"),
    M3917_SCENE_PROGRAM("raymarch5", "raymarch5.glsl"),
    M3917_SCENE_PROGRAM("raymarch6", "raymarch6.glsl"),
    M3917_SCENE_PROGRAM("raymarch7", "raymarch7.glsl"),
    M3917_SCENE_PROGRAM("raymarch8", "raymarch8.glsl"),
};
#undef M3917_SCENE_PROGRAM
// clang-format on

inline constexpr int kSceneProgramCount = static_cast<int>(std::size(kScenePrograms));

// The row of the program called `name`, or -1: lets tables that pick
// programs by name check at compile time that the name is in the list.
constexpr int sceneProgramIndex(std::string_view name)
{
    for (int i = 0; i < kSceneProgramCount; ++i)
        if (name == kScenePrograms[i].name)
            return i;
    return -1;
}

constexpr bool isSceneProgram(std::string_view name)
{
    return sceneProgramIndex(name) >= 0;
}

} // namespace content
