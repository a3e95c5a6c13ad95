// glslFloatLiteral: the text C++ constants reach GLSL programs as. It must
// read back as the very same float (the compositors and the scene programs
// give the same bytes only then) and always be a float literal to GLSL.
#include "render/composite_constants.h"
#include "render/glsl_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(GlslFloatLiteral, IsTheShortestTextOfTheSameFloat)
{
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {
             Case{0.075f, "0.075"},
             Case{0.53f, "0.53"},
             Case{2.25, "2.25"},
             Case{60.0 / 135.0, "0.44444445"},
             Case{3.0, "3.0"},
             Case{-2.0, "-2.0"},
             Case{1.0e-7, "1e-07"},
         }) {
        const std::string text = glslFloatLiteral(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), static_cast<float>(c.value)) << text;
    }
}

TEST(CompositeConstants, ReachTheOnePassProgramAsDefines)
{
    EXPECT_EQ(compositeConstantsGlsl(), "#define GRAIN_STRENGTH 0.075\n#define SHADOW_STRENGTH 0.53\n");
}

} // namespace
