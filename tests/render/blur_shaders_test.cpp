// The built-in blur programs' texts, with no GL context: their lengths,
// layout and weights. Their drawing on Mesa is in blur_shaders_gl_test.cpp.
#include "render/blur_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The counts leave out the terminating NUL. A single added or dropped space changes them, so
// editing a shader text means updating its number here.
TEST(BlurSources, HaveTheirExactLengths)
{
    EXPECT_EQ(std::strlen(kBlurXVertexSource), 581u);
    EXPECT_EQ(std::strlen(kBlurXFragmentSource), 633u);
    EXPECT_EQ(std::strlen(kBlurYVertexSource), 418u);
    EXPECT_EQ(std::strlen(kBlurYFragmentSource), 385u);
}

TEST(BlurSources, OneLineBreakAfterTheDirectiveAndOneTabPerVertexMain)
{
    auto count = [](const char* text, char c) { return std::count(text, text + std::strlen(text), c); };
    const std::string fragmentX = kBlurXFragmentSource;
    // The break must sit at index 44, right after the directive, because a GLSL directive runs to
    // the end of its line and would otherwise take in the program text.
    EXPECT_EQ(fragmentX.find('\n'), std::strlen("#extension GL_ARB_texture_rectangle : enable"));
    EXPECT_EQ(count(kBlurXFragmentSource, '\n'), 1);
    // Counts cannot be negative, so a sum of 0 means that none of the three texts has a line
    // break.
    EXPECT_EQ(count(kBlurXVertexSource, '\n') + count(kBlurYVertexSource, '\n') + count(kBlurYFragmentSource, '\n'), 0);
    for (const char* vertex : {kBlurXVertexSource, kBlurYVertexSource}) {
        EXPECT_EQ(count(vertex, '\t'), 1);
        EXPECT_NE(std::strstr(vertex, "void main(void) {\tc = gl_Color;   vec2 DX"), nullptr);
    }
    EXPECT_EQ(count(kBlurXFragmentSource, '\t') + count(kBlurYFragmentSource, '\t'), 0);
}

TEST(BlurSources, WeightsAreTheDocumentedOnes)
{
    auto occurrences = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const std::string blurX = kBlurXFragmentSource;
    // Eight taps of 0.125 add up to exactly 1. The closing semicolon in these patterns keeps
    // ")*0.1;" from matching the start of ")*0.125;".
    EXPECT_EQ(occurrences(blurX, ")*0.125;"), 8);
    const std::string blurY = kBlurYFragmentSource;
    // Together the weights of this pass make 2*0.1 + 2*0.25 + 0.5 = 1.2.
    EXPECT_EQ(occurrences(blurY, ")*0.1;"), 2);
    EXPECT_EQ(occurrences(blurY, ")*0.25;"), 2);
    EXPECT_EQ(occurrences(blurY, ")*0.5;"), 1);
    EXPECT_NE(blurY.find("gl_FragColor = col*alpha*c;}"), std::string::npos);
    EXPECT_NE(blurX.find("gl_FragColor = col*alpha*c;}"), std::string::npos);
}

} // namespace
