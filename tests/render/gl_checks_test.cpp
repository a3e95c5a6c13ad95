// The capability tests on extension strings, with no GL context: extension
// matching, Shader Model 3 and the shader extensions the show needs.
#include "render/gl_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by two tables. In the Shader Model 3 table, name is just a label for the failure message
// and is not searched for.
struct MatchCase {
    const char* extensions;
    const char* name;
    bool found;
};

// The vendor part matters: GL_ARB_framebuffer_object does not contain EXT_framebuffer_object, so
// it is no match. An empty or null list has no extension in it.
TEST(ExtensionMatching, IsAPlainSubstringSearch)
{
    const MatchCase cases[] = {
        {"GL_ARB_multitexture GL_ARB_shadow GL_ARB_depth_texture", "GL_ARB_shadow", true},
        // Part of a longer name still counts.
        {"GL_ARB_multitexture GL_ARB_shadow_ambient", "GL_ARB_shadow", true},
        {"GL_ARB_multitexture GL_EXT_framebuffer_object", "EXT_framebuffer_object", true},
        {"GL_ARB_framebuffer_object", "EXT_framebuffer_object", false},
        {"GL_ARB_shado GL_ARB_sha_dow", "GL_ARB_shadow", false},
        {"", "GL_ARB_shadow", false},
        {nullptr, "GL_ARB_shadow", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(hasExtension(c.extensions, c.name), c.found)
            << "'" << c.name << "' in '" << (c.extensions ? c.extensions : "(null)") << "'";
    }
}

// One of the three names is enough. Near misses do not count: GL_NV_vertex_program2 has the wrong
// number and GL_EXT_shader_texture_lod the wrong prefix.
TEST(ShaderModel3, AnyOfThreeNamesPasses)
{
    const MatchCase cases[] = {
        {"GL_ARB_multitexture GL_ATI_shader_texture_lod", "only ATI", true},
        {"GL_NV_vertex_program3 GL_ARB_multitexture", "only NV", true},
        {"GL_ARB_multitexture GL_ARB_shader_texture_lod", "only ARB", true},
        {"GL_ARB_multitexture GL_NV_vertex_program2 GL_EXT_shader_texture_lod", "none", false},
        {"", "empty", false},
        {nullptr, "null", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(hasShaderModel3(c.extensions), c.found) << c.name;
}

// The names stand in alphabetical order, which is not the order they are tested in, so the tests
// can tell the two apart. No name is part of another, so erasing one leaves the other six
// findable.
const char* const kAllShaderExtensions =
    "GL_ARB_depth_texture GL_ARB_fragment_program GL_ARB_fragment_shader GL_ARB_shader_objects "
    "GL_ARB_shading_language_100 GL_ARB_shadow GL_ARB_vertex_shader";

// Cuts out the first occurrence. The name must be in the list: find would otherwise give npos, and
// erase throws std::out_of_range for that position.
std::string without(std::string extensions, const std::string& name)
{
    extensions.erase(extensions.find(name), name.size());
    return extensions;
}

TEST(ShaderExtensions, NoneMissingWhenAllSevenOccurInAnyOrder)
{
    EXPECT_EQ(firstMissingShaderExtension(kAllShaderExtensions), nullptr);
}

TEST(ShaderExtensions, EachNameIsRequired)
{
    for (const char* name : kShaderExtensionNames) {
        const std::string extensions = without(kAllShaderExtensions, name);
        const char* missing = firstMissingShaderExtension(extensions.c_str());
        ASSERT_NE(missing, nullptr) << name;
        EXPECT_STREQ(missing, name);
    }
}

TEST(ShaderExtensions, SeveralMissingReportsTheFirstInTestOrder)
{
    // Shadow is erased first, yet fragment_program is the one reported, so the answer follows the
    // test order and not the order of removal. With nothing present, the report is the very first
    // name tested, GL_ARB_fragment_shader.
    std::string extensions = without(kAllShaderExtensions, "GL_ARB_shadow ");
    extensions = without(extensions, "GL_ARB_fragment_program ");
    EXPECT_STREQ(firstMissingShaderExtension(extensions.c_str()), "GL_ARB_fragment_program");
    EXPECT_STREQ(firstMissingShaderExtension(""), "GL_ARB_fragment_shader");
    EXPECT_STREQ(firstMissingShaderExtension(nullptr), "GL_ARB_fragment_shader");
}

// The trailing space in the erased text belongs to the short name's own entry. What is left
// matches GL_ARB_shadow just as the beginning of the longer name.
TEST(ShaderExtensions, ShadowAmbientSatisfiesShadow)
{
    const std::string extensions = without(kAllShaderExtensions, "GL_ARB_shadow ") + " GL_ARB_shadow_ambient";
    EXPECT_EQ(firstMissingShaderExtension(extensions.c_str()), nullptr);
}

} // namespace
