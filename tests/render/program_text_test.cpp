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

// Arrays: the driver's compiler keeps each element apart, so what the text
// declares (global and local, in structs, through macros) is summed, and a
// size that cannot be worked out is refused rather than guessed.
TEST(ProgramText, ArraysPastTheBoundAreRefusedWhereverTheyAreDeclared)
{
    struct Case {
        const char* label;
        std::string text;
        const char* refusal; // words of the reason; "" when it passes
    };
    const std::string big = "more than the 1024 a program may declare";
    const Case cases[] = {
        {"the show's small arrays", "vec3 centres[6];\nfloat radii[6];\nvoid main() { radii[5] = 1.0; }\n", ""},
        {"a local of four million floats",
         "void main() {\n    float big[4000000]; big[0] = 1.0; gl_FragColor = vec4(big[1]);\n}\n",
         "its arrays hold 4000000 elements, more than the 1024"},
        {"just at the bound", "float a[1024];\n", ""},
        {"one past it", "float a[1025];\n", big.c_str()},
        {"vec4s count their components", "vec4 a[257];\n", "1028 elements"},
        {"several declarators, summed", "float a[1000], b = 1.0, c[1000];\n", "2000 elements"},
        {"the array type form", "float[2000] a;\n", "2000 elements"},
        {"arrays of arrays", "float a[200][200];\n", "40000 elements"},
        {"locals in two functions", "void f() { float a[600]; }\nvoid main() { float b[600]; }\n", "1200 elements"},
        {"a hex size with a suffix", "uint a[0x10000u];\n", "65536 elements"},
        {"a size from a macro", "#define N 4000000\nfloat big[N];\n", "4000000 elements"},
        {"a type from a macro", "#define F float\nF big[4000000];\n", "4000000 elements"},
        {"a declaration from a function-like macro", "#define ARR(n) float big[n]\nvoid main() { ARR(4000000); }\n",
         "4000000 elements"},
        {"a size worked out", "float a[(1000 + 24) * 2];\n", "2048 elements"},
        {"a struct's members in each use", "struct S { vec4 a[100]; float b; };\nS s[100];\n", "40100 elements"},
        {"a struct declared with its variable", "struct { float a[200]; } s[100];\n", "20000 elements"},
        {"a size from a constant", "const int N = 64;\nfloat a[N];\n", ""},
        {"a large size from constants", "const int N = 2000, M = N * 2;\nfloat a[M];\n", "4000 elements"},
        {"a size from a uniform", "uniform int n;\nvoid main() { float a[n]; }\n",
         "an array size (\"n\") is not a constant it can work out"},
        {"an unsized array with its initializer", "float a[] = float[](1.0, 2.0, 3.0);\n", ""},
        {"an index is not a declaration", "uniform float u[4];\nvoid main() { float x = u[3] + u[3000000]; }\n", ""},
        {"a constructor is not a declaration", "void main() { vec4 c = vec4(1.0); float x[2]; }\n", ""},
        {"a commented-out array", "// float a[4000000];\n/* float b[4000000]; */\nfloat c[2];\n", ""},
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

// A NUL inside the text: the driver would stop reading there and report an
// unexpected end of file. The whole text is checked and the NUL named.
TEST(ProgramText, ANulInsideTheTextIsNamedWithItsOffset)
{
    struct Case {
        std::string text;
        const char* refusal;
    };
    const Case cases[] = {
        {std::string("void main() {}\n", 15), ""},
        {std::string("void\0main() {}\n", 15), "it holds a NUL byte at offset 4 (of 15 bytes)"},
        {std::string("\0void main() {}\n", 16), "NUL byte at offset 0 (of 16 bytes)"},
        {std::string("void main() {}\n\0", 16), "NUL byte at offset 15 (of 16 bytes)"},
        {std::string("a\0b\0c", 5), "NUL byte at offset 1"},
    };
    for (const Case& c : cases) {
        const std::string problem = program_text::problem(std::string_view(c.text));
        if (c.refusal[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
    }
}
