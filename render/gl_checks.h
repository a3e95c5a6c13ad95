// gl_checks.h: the capability decisions taken on the driver's extension
// string. Pure functions: no GL, no logging, so they are tested on their own.
//
// Every test is a plain substring search, as the start-up checks have always
// done: the first occurrence of the name anywhere in the string counts, so
// "GL_ARB_shadow" is found inside "GL_ARB_shadow_ambient" and
// "EXT_framebuffer_object" inside "GL_EXT_framebuffer_object". A null string
// holds no name.
#pragma once

#include <array>

bool hasExtension(const char* extensions, const char* name);

// Shader Model 3.0 class hardware: "GL_NV_vertex_program3",
// "GL_ATI_shader_texture_lod" or the standard "GL_ARB_shader_texture_lod"
// (the one Mesa advertises).
bool hasShaderModel3(const char* extensions);

// The extensions the GLSL programs need, in the order they are tested.
inline constexpr std::array<const char*, 7> kShaderExtensionNames = {
    "GL_ARB_fragment_shader", "GL_ARB_fragment_program", "GL_ARB_shading_language_100", "GL_ARB_vertex_shader",
    "GL_ARB_shader_objects",  "GL_ARB_shadow",           "GL_ARB_depth_texture",
};

// The first name of kShaderExtensionNames that does not occur, or null when
// all occur.
const char* firstMissingShaderExtension(const char* extensions);
