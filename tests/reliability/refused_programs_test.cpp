// m3917-capture with a scene program of the show's data made pathological: a
// NUL byte inside it (the driver would stop reading there and report an
// unexpected end of file), a local array of four million floats (7 GB and
// 90 s in the driver's compiler), the same hidden behind macros. Each is
// refused before the driver sees it with a line naming the program and the
// reason, the program's stand-in draws, and the frame is written.
#include "child_process.h"
#include "pak_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

struct RefusedCase {
    const char* name;
    std::string insert; // put into raymarch.glsl's main, after its first line
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedProgram : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProgram, IsNamedAndTheShowGoesOnWithItsStandIn)
{
    std::string problem;
    const std::vector<ZipMember> members = readShowFiles(kDataPak, problem);
    ASSERT_FALSE(members.empty()) << problem;
    const std::string dir = makeScratchDir("refused-program");
    ASSERT_FALSE(dir.empty());
    const std::string data = dir + "/data";
    ASSERT_EQ(runChild({"/bin/mkdir", "-p", data}, 10.0).exitCode, 0);
    bool changed = false;
    for (const auto& [name, bytes] : members) {
        std::string text = bytes;
        if (name == "raymarch.glsl") {
            const std::size_t body = text.find('\n', text.find("void main()"));
            ASSERT_NE(body, std::string::npos);
            text.insert(body + 1, GetParam().insert);
            changed = true;
        }
        ASSERT_TRUE(writeWholeFile(data + "/" + name, text));
    }
    ASSERT_TRUE(changed);
    const ChildResult run =
        runChild({kCapture, "frame", "--at", "5", "--size", "160x90", "--data", data, "--out", dir + "/x.png"}, 60.0,
                 {"MESA_SHADER_CACHE_DIR=" + dir + "/cache"}, dir);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_NE(run.errors.find(std::string("raymarch, the program text is refused: ") + GetParam().reason),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("\"raymarch\" draws its vertex colour instead"), std::string::npos) << run.errors;
    EXPECT_TRUE(pathExists(dir + "/x.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusedProgram,
    ::testing::Values(RefusedCase{"NulInside", std::string("    float nul = 1.0;") + '\0' + " float after = 2.0;\n",
                                  "it holds a NUL byte at offset "},
                      RefusedCase{"HugeLocalArray",
                                  "    float big[4000000]; big[int(curstate)] = 1.0; float b = big[1];\n",
                                  // the program's own tables (the font) come on top of the four million
                                  "its arrays hold 4000"},
                      RefusedCase{"HugeArrayBehindMacros", "#define BIG(t, n) t big[n]\n    BIG(float, 4000000);\n",
                                  "its arrays hold 4000"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
