// The render module's decisions that need no GL context: extension matching,
// the capability tests, the grain generator and its buffer, target sizes and
// the built-in blur texts.
#include "render/blur_shaders.h"
#include "render/gl_checks.h"
#include "render/noise.h"
#include "render/program_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Calls the render code's pure functions with literal inputs and compares their answers. The
// extension tests run tables of MatchCase, in which an empty list and a null list are separate
// rows. A noise fill both writes pixels and advances the generator passed to it, so several noise
// tests run two generators side by side and compare bytes as well as final state. The program text
// test builds macro chains with small helpers and looks for words of the refusal in the returned
// string. Generators are made afresh inside each test, so the tests do not depend on their order.
struct MatchCase {
    const char* extensions;
    const char* name;
    bool found;
};

TEST(ExtensionMatching, IsAPlainSubstringSearch)
{
    // The name may start anywhere in the list: "EXT_framebuffer_object" is found inside its GL_
    // form, but "GL_ARB_framebuffer_object" does not contain it. An empty or null list holds
    // nothing.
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

TEST(ShaderModel3, AnyOfThreeNamesPasses)
{
    // Here the name field only labels a failure; it is not searched for. The fourth row holds near
    // misses, a lower NV program number and an EXT prefix, which must not count.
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

// The order differs from the order the names are tested in, which starts with
// GL_ARB_fragment_shader. No name is part of another, so removing one cannot leave a match for it
// behind.
const char* const kAllShaderExtensions =
    "GL_ARB_depth_texture GL_ARB_fragment_program GL_ARB_fragment_shader GL_ARB_shader_objects "
    "GL_ARB_shading_language_100 GL_ARB_shadow GL_ARB_vertex_shader";

std::string without(std::string extensions, const std::string& name)
{
    // The name must occur in the list: otherwise find() gives npos and erase() throws
    // std::out_of_range. The list is taken by value, so the caller's string keeps its names. A
    // name passed with its trailing space takes the separator along.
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
        // Exactly one name is absent per round, so the reported name can only be that one. The
        // double space left in its place does not disturb a substring search.
        const std::string extensions = without(kAllShaderExtensions, name);
        const char* missing = firstMissingShaderExtension(extensions.c_str());
        ASSERT_NE(missing, nullptr) << name;
        EXPECT_STREQ(missing, name);
    }
}

TEST(ShaderExtensions, SeveralMissingReportsTheFirstInTestOrder)
{
    // Shadow and fragment_program are both gone and the answer is fragment_program, so that one is
    // tested earlier. With nothing present at all, the answer is fragment_shader, the first of the
    // seven.
    std::string extensions = without(kAllShaderExtensions, "GL_ARB_shadow ");
    extensions = without(extensions, "GL_ARB_fragment_program ");
    EXPECT_STREQ(firstMissingShaderExtension(extensions.c_str()), "GL_ARB_fragment_program");
    EXPECT_STREQ(firstMissingShaderExtension(""), "GL_ARB_fragment_shader");
    EXPECT_STREQ(firstMissingShaderExtension(nullptr), "GL_ARB_fragment_shader");
}

TEST(ShaderExtensions, ShadowAmbientSatisfiesShadow)
{
    // The added space parts the new name from GL_ARB_vertex_shader at the end of the list.
    // "GL_ARB_shadow" is then found only as the beginning of "GL_ARB_shadow_ambient".
    const std::string extensions =
        without(kAllShaderExtensions, "GL_ARB_shadow ") + " GL_ARB_shadow_ambient";
    EXPECT_EQ(firstMissingShaderExtension(extensions.c_str()), nullptr);
}

TEST(NoiseGenerator, FollowsTheClassicSequenceFromSeedOne)
{
    // The first values of the well-known C runtime rand() seeded with 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    // Made without arguments, a generator must start at seed 1; the other expected pictures here
    // rest on that start.
    NoiseGenerator generator;
    for (int value : expected)
        EXPECT_EQ(generator.next(), value);
}

TEST(NoiseGenerator, StaysWithinFifteenBitsOverALongRun)
{
    NoiseGenerator generator;
    // Each bound starts at the opposite end of the range, so it can only arrive at 0 or 32767 if
    // that value was really drawn. The sequence is fixed, so reaching both ends in 200000 draws is
    // not a matter of luck.
    int low = 32767;
    int high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int value = generator.next();
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
}

TEST(NoiseBuffer, GreyPixelsOfValueModulo255InBufferOrder)
{
    // Three bytes per pixel: 4 * 3 * 3 = 36.
    std::vector<unsigned char> pixels(noiseBufferSize(4, 3));
    ASSERT_EQ(pixels.size(), 36u);
    NoiseGenerator generator;
    fillNoise(pixels.data(), 4, 3, generator);
    // 41, 18467, 6334, 26500, 19169 modulo 255.
    const unsigned char firstGreys[] = {41, 107, 214, 235, 44};
    // Five pixels reach past the first row of four: pixel 4, at bytes 12 to 14, opens the second
    // row with 44, so draws run on from row to row.
    for (std::size_t p = 0; p < std::size(firstGreys); ++p) {
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(pixels[p * 3 + channel], firstGreys[p]) << "pixel " << p;
    }
    // Twelve pixels took twelve draws: the next one is the thirteenth.
    NoiseGenerator reference;
    for (int i = 0; i < 12; ++i)
        reference.next();
    EXPECT_EQ(generator.next(), reference.next());
}

TEST(NoiseBuffer, GreyBufferHoldsTheSameValuesOneBytePerPixel)
{
    // What the one-channel textures are uploaded from: every third byte of
    // the RGB buffer, and the generator left at the same draw. An odd width
    // keeps rows off any word boundary.
    const int width = 7;
    const int height = 5;
    std::vector<unsigned char> rgb(noiseBufferSize(width, height));
    std::vector<unsigned char> grey(rgb.size() / 3);
    NoiseGenerator forRgb;
    NoiseGenerator forGrey;
    // The second picture starts from the state the first one left, so a fill that took too many or
    // too few draws would show in its bytes too.
    for (int picture = 0; picture < 2; ++picture) {
        fillNoise(rgb.data(), width, height, forRgb);
        fillGreyNoise(grey.data(), width, height, forGrey);
        for (std::size_t p = 0; p < grey.size(); ++p)
            ASSERT_EQ(grey[p], rgb[p * 3]) << "picture " << picture << ", pixel " << p;
        EXPECT_EQ(forGrey.state(), forRgb.state());
    }
}

TEST(NoiseBuffer, BandsOnThreadsGiveTheSameBytesAndEndTheGeneratorAlike)
{
    // Sizes whose pixels do not split evenly into the bands, and more bands
    // than a tiny picture has pixels.
    struct Size {
        int width, height, threads;
    };
    // 1050 x 787 is 826350 pixels, which leaves 6 over when split in 8; 97 x 13 is 1261, which
    // leaves 1 over in 3; 2 x 1 has two pixels for eight bands. The last size uses a single band.
    for (const Size& size : {Size{1050, 787, 8}, Size{97, 13, 3}, Size{2, 1, 8}, Size{64, 48, 1}}) {
        const std::size_t bytes = noiseBufferSize(size.width, size.height) / 3;
        std::vector<unsigned char> serial(bytes), banded(bytes);
        NoiseGenerator one;
        NoiseGenerator other;
        for (int picture = 0; picture < 2; ++picture) {
            fillGreyNoise(serial.data(), size.width, size.height, one);
            fillGreyNoiseInBands(banded.data(), size.width, size.height, other, size.threads);
            EXPECT_TRUE(serial == banded) << size.width << " x " << size.height << ", picture " << picture;
            // The caller's generator must end where a serial fill would leave it, whatever the
            // bands did with the sequence; otherwise the next picture would repeat draws or miss
            // some.
            EXPECT_EQ(other.state(), one.state()) << size.width << " x " << size.height;
        }
    }
}

TEST(NoiseGenerator, SkipIsThatManyDraws)
{
    // Zero steps must leave the state alone. The largest count is more than the 826350 draws of a
    // 1050 x 787 picture, so jumps of a whole picture are covered.
    for (std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 1000ull, 826875ull}) {
        NoiseGenerator drawn;
        for (std::uint64_t i = 0; i < steps; ++i)
            drawn.next();
        NoiseGenerator skipped;
        skipped.skip(steps);
        // Comparing states is stricter than comparing the next value, since different states can
        // yield the same fifteen-bit draw.
        EXPECT_EQ(skipped.state(), drawn.state()) << steps;
    }
}

TEST(NoiseBuffer, NeverHolds255)
{
    const int width = 300;
    const int height = 200;
    std::vector<unsigned char> pixels(noiseBufferSize(width, height));
    NoiseGenerator generator;
    fillNoise(pixels.data(), width, height, generator);
    // A remainder modulo 255 lies in 0 to 254, so 255 cannot occur. Finding 254 shows that the
    // greys do reach the top of that range.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 0);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 254), 0);
}

TEST(NoiseBuffer, RowsOfOddWidthArePackedWithoutPadding)
{
    // 1400 x 1050 screens: 1050 x 787 noise, rows of 3150 bytes (not a
    // multiple of 4), and exactly NW * NH * 3 bytes in all.
    const TargetSizes sizes = targetSizes(1400, 1050);
    // 1400 * 3 / 4 is 1050 exactly, while 1050 * 3 / 4 is 787.5 and is cut to 787. Padding rows to
    // 3152 bytes would add 1574 bytes to the total checked below.
    ASSERT_EQ(sizes.noiseWidth, 1050);
    ASSERT_EQ(sizes.noiseHeight, 787);
    EXPECT_EQ(noiseBufferSize(sizes.noiseWidth, sizes.noiseHeight), 3150u * 787u);
}

TEST(NoiseBuffer, SameSizeSameBytesOtherWidthOtherPicture)
{
    // Each call starts a fresh generator, so any difference between two pictures comes from their
    // size alone.
    auto picture = [](int width, int height) {
        std::vector<unsigned char> pixels(noiseBufferSize(width, height));
        NoiseGenerator generator;
        fillNoise(pixels.data(), width, height, generator);
        return pixels;
    };
    EXPECT_EQ(picture(48, 36), picture(48, 36));
    // The same draws split into shorter rows: the second row of the narrower
    // picture starts with what the wider one has further along its first row.
    const std::vector<unsigned char> wide = picture(48, 36);
    const std::vector<unsigned char> narrow = picture(40, 36);
    const std::size_t wideRow = 48 * 3;
    const std::size_t narrowRow = 40 * 3;
    // The wide picture's second row begins at pixel 48 and the narrow one's at pixel 40, eight
    // draws earlier. The comparison reads 144 bytes of the narrow picture from byte 120 on, well
    // inside its 4320.
    EXPECT_FALSE(std::equal(wide.begin() + wideRow, wide.begin() + 2 * wideRow,
                            narrow.begin() + narrowRow));
}

TEST(NoiseBuffer, EmptyForNoPixels)
{
    // A negative side has to give 0 too; converted to an unsigned size, -30 would become an
    // enormous buffer.
    EXPECT_EQ(noiseBufferSize(0, 10), 0u);
    EXPECT_EQ(noiseBufferSize(10, -1), 0u);
}

// The expected values are listed as half width, half height, noise width, noise height.
struct SizeCase {
    int width, height;
    TargetSizes expected;
};

TEST(TargetSizes, HalvesTruncateAndNoiseIsThreeQuarters)
{
    // The noise side multiplies before it divides: 1366 * 3 / 4 is 1024, whereas 1366 / 4 * 3
    // would be 1023. Fractions are dropped, so 1025 x 769 gives 512 x 384 and 768 x 576, and a 1 x
    // 1 screen gives zero for all four.
    const SizeCase cases[] = {
        {1366, 768, {683, 384, 1024, 576}},
        {1400, 1050, {700, 525, 1050, 787}},
        {1920, 1080, {960, 540, 1440, 810}},
        {1025, 769, {512, 384, 768, 576}},
        {1, 1, {0, 0, 0, 0}},
    };
    for (const SizeCase& c : cases) {
        const TargetSizes sizes = targetSizes(c.width, c.height);
        EXPECT_EQ(sizes.smallWidth, c.expected.smallWidth) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.smallHeight, c.expected.smallHeight) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.noiseWidth, c.expected.noiseWidth) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.noiseHeight, c.expected.noiseHeight) << c.width << "x" << c.height;
    }
}

TEST(BlurSources, HaveTheirExactLengths)
{
    // Even one added space in a text fails here, so a deliberate edit of a shader needs its number
    // changed as well. The terminating zero is not counted.
    EXPECT_EQ(std::strlen(kBlurXVertexSource), 581u);
    EXPECT_EQ(std::strlen(kBlurXFragmentSource), 633u);
    EXPECT_EQ(std::strlen(kBlurYVertexSource), 418u);
    EXPECT_EQ(std::strlen(kBlurYFragmentSource), 385u);
}

TEST(BlurSources, OneLineBreakAfterTheDirectiveAndOneTabPerVertexMain)
{
    auto count = [](const char* text, char c) { return std::count(text, text + std::strlen(text), c); };
    const std::string fragmentX = kBlurXFragmentSource;
    // A GLSL directive ends at its line break, so without this one the code after it would be read
    // as part of the #extension line. The break must sit at index 44, straight after "enable".
    EXPECT_EQ(fragmentX.find('\n'), std::strlen("#extension GL_ARB_texture_rectangle : enable"));
    EXPECT_EQ(count(kBlurXFragmentSource, '\n'), 1);
    EXPECT_EQ(count(kBlurXVertexSource, '\n') + count(kBlurYVertexSource, '\n') +
                  count(kBlurYFragmentSource, '\n'),
              0);
    // The single tab is also pinned to its place, directly after the opening brace of main.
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
    // Eight terms of 0.125 add up to 1.
    EXPECT_EQ(occurrences(blurX, ")*0.125;"), 8);
    const std::string blurY = kBlurYFragmentSource;
    // The semicolon in the pattern keeps ")*0.1;" from matching a longer number such as 0.125. The
    // five terms counted for this pass add up to 0.2 + 0.5 + 0.5 = 1.2.
    EXPECT_EQ(occurrences(blurY, ")*0.1;"), 2);
    EXPECT_EQ(occurrences(blurY, ")*0.25;"), 2);
    EXPECT_EQ(occurrences(blurY, ")*0.5;"), 1);
    EXPECT_NE(blurY.find("gl_FragColor = col*alpha*c;}"), std::string::npos);
    EXPECT_NE(blurX.find("gl_FragColor = col*alpha*c;}"), std::string::npos);
}

} // namespace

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
    // With depth 3 and fan 10, M1 is ten M0, M2 ten M1 and M3 ten M2. A text of about 150 bytes
    // thus stands for 1000 x tokens, roughly 2 kB with the spaces.
    std::string text = "#define M0 x\n";
    for (int level = 1; level <= depth; ++level)
        text += "#define M" + std::to_string(level) + repeated(" M" + std::to_string(level - 1), fan) + "\n";
    char line[64];
    // The last line is a format that must take exactly one int, the depth. The default uses the
    // top macro; a caller can pass a line that names no macro, leaving the chain defined but
    // unused. Anything past 63 characters is cut off.
    std::snprintf(line, sizeof line, use.c_str(), depth);
    return text + line;
}

// The same with function-like macros: F<k>(a) uses F<k-1>(a) `fan` times.
std::string functionChain(int depth, int fan)
{
    // With fan 2, F1(a) is " F0(a) F0(a)", and the last line calls the top macro with x.
    std::string text = "#define F0(a) a\n";
    for (int level = 1; level <= depth; ++level)
        text += "#define F" + std::to_string(level) + "(a)" +
                repeated(" F" + std::to_string(level - 1) + "(a)", fan) + "\n";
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
    // A file that cannot be opened reads as an empty text, which would pass the check below
    // without testing anything; this stops the test first.
    ASSERT_GT(raymarch.size(), 1000u);

    struct Case {
        const char* label;
        std::string text;
        const char* refusal;   // words of the reason; "" when it passes
    };
    // A text of exactly 65536 bytes passes and one more byte is refused. The shifts run left to
    // right, giving 1638400 pieces of 30 bytes, about 49 million. Only macros that are used count
    // towards the expansion: the 2^40 chain passes because its last line does not name it. A macro
    // name is not expanded again within its own expansion, so X ends as "X + 1" and A as four A's.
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
        // An empty answer means the text is accepted. For a refusal only the listed words must
        // occur, so the rest of the sentence may change freely.
        if (c.refusal[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
    }
}
