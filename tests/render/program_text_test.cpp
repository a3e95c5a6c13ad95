// What reaches the compiler, with no GL context: the show's own programs and
// texts of their kind pass, over-long and exploding texts are refused.
#include "render/program_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A chain of object-like macros, each `fan` uses of the one before, `depth`
// deep: it expands to about fan^depth tokens.
std::string macroChain(int depth, int fan, const std::string& use = "float y = M%d;\n")
{
    std::string text = "#define M0 x\n";
    for (int level = 1; level <= depth; ++level)
        text += "#define M" + std::to_string(level) + repeated(" M" + std::to_string(level - 1), fan) + "\n";
    char line[64];
    std::snprintf(line, sizeof line, use.c_str(), depth);
    return text + line;
}

// The same with function-like macros: F<k>(a) uses F<k-1>(a) `fan` times.
std::string functionChain(int depth, int fan)
{
    std::string text = "#define F0(a) a\n";
    for (int level = 1; level <= depth; ++level)
        text += "#define F" + std::to_string(level) + "(a)" + repeated(" F" + std::to_string(level - 1) + "(a)", fan) +
                "\n";
    return text + "float y = F" + std::to_string(depth) + "(x);\n";
}

} // namespace

// What reaches the compiler: the show's own programs and texts of their kind
// pass; a text over the length limit and one whose macros would expand past
// theirs are refused with the reason.
TEST(ProgramText, LongOrExplodingTextsAreRefusedBeforeTheDriver)
{
    std::ifstream shipped(std::string(M3917_SHADER_DIR) + "/raymarch.glsl");
    const std::string raymarch((std::istreambuf_iterator<char>(shipped)), {});
    ASSERT_GT(raymarch.size(), 1000u);

    struct Case {
        const char* label;
        std::string text;
        const char* refusal; // words of the reason; "" when it passes
    };
    const Case cases[] = {
        {"the show's raymarch.glsl", raymarch, ""},
        {"just under the length", std::string(program_text::kMaxBytes, ' '), ""},
        {"one byte over the length", std::string(program_text::kMaxBytes + 1, ' '),
         "it is 65537 bytes long, more than the 65536 a program may have"},
        {"50 MB of ordinary code", repeated("float f(float x){ return x; }\n", 50 << 20 >> 5),
         "more than the 65536 a program may have"},
        {"a macro chain of a few kB", macroChain(3, 10), ""},
        {"a macro chain of 10^9 tokens", macroChain(9, 10), "its macros expand to more than the 1048576 bytes"},
        {"a chain of 2^40, never used", macroChain(40, 2, "float y = 1.0; // %d\n"), ""},
        {"a chain of function-like macros", functionChain(9, 10), "its macros expand to more than"},
        {"a macro that names itself", "#define X X + 1\nfloat y = X;\n", ""},
        {"two macros that name each other", "#define A B B\n#define B A A\nfloat y = A;\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string problem = program_text::problem(c.text.c_str());
        if (c.refusal[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
    }
}
