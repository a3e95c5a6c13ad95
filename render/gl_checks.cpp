/*
 * Answers questions about extensions through one substring search, hasExtension, which the other
 * two functions call and whose null handling they share.
 */
#include "render/gl_checks.h"

#include <cstring>

bool hasExtension(const char* extensions, const char* name)
{
    if (extensions == nullptr || name == nullptr)
        return false;
    return std::strstr(extensions, name) != nullptr;
}

bool hasShaderModel3(const char* extensions)
{
    return hasExtension(extensions, "GL_NV_vertex_program3") || hasExtension(extensions, "GL_ATI_shader_texture_lod") ||
           hasExtension(extensions, "GL_ARB_shader_texture_lod");
}

// A null string gives the first name of the list.
const char* firstMissingShaderExtension(const char* extensions)
{
    for (const char* name : kShaderExtensionNames) {
        if (!hasExtension(extensions, name))
            return name;
    }
    return nullptr;
}
