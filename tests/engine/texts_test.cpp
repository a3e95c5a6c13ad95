// Texts from the archive: whole and NUL-terminated, the same pointer each
// time; a missing one is null and logged once per name.
#include "engine_gl_fixture.h"
#include "engine/lumarack.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace enginetest;

namespace {

TEST_F(EngineGl, TextIsWholeNulTerminatedAndTheSamePointerEachTime)
{
    std::string source = "void main(void) { gl_FragColor = vec4(1.0); }\n";
    source += std::string(5000, ' '); // not a size that happens to be padded
    writeFile(dir_.file("src/raymarch.glsl"), source);
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    const char* text = lrkGetText("raymarch.glsl");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), source.size());
    EXPECT_EQ(std::string(text), source);
    EXPECT_EQ(lrkGetText("raymarch.glsl"), text);
}

TEST_F(EngineGl, MissingTextIsNullAndLoggedOncePerName)
{
    writeFile(dir_.file("src/raymarch.glsl"), "x");
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(lrkGetText("raymarch9.glsl"), nullptr);
        EXPECT_EQ(lrkGetText("other.glsl"), nullptr);
    }
    EXPECT_EQ(log.count("\"raymarch9.glsl\""), 1) << log.all();
    EXPECT_EQ(log.count("\"other.glsl\""), 1) << log.all();
    EXPECT_EQ(log.messages().size(), 2u);
}

} // namespace
