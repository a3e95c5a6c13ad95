// m3917-capture --supersample N, run as a user runs it on the build's
// data.pak under Xvfb: the option's values, frames that are the same bytes
// on every run and differ from the plain frame, a range whose frames equal
// the single frames, and a manifest that carries the factor so verify draws
// the same frames again.
#include "run_program.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A picture that could not be loaded has an empty rgb, so tests check for pixels or a size before
// trusting that two pictures are equal.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const std::string& path)
{
    Picture p;
    int n = 0;
    // The 3 asks for RGB whatever the file holds; n receives the file's own channel count and is
    // not used.
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
    if (data != nullptr) {
        // The cast comes first so that the whole product is computed as size_t; a 320x180 picture
        // gives 172800 bytes.
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

// Works through the frame, frames and verify commands, which here read and write PNG files and
// manifests, so unlike the stripes tests it does not ask for ffmpeg.
class CaptureSupersample : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("supersample");
        ASSERT_FALSE(dir.empty());
    }

    ProgramRun capture(std::vector<std::string> args)
    {
        // No range or size is added here, so each test passes its own.
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    std::string dir;
};

TEST_F(CaptureSupersample, BadFactorsAreRefusedWithTheUsageStatus)
{
    // 0 and 5 lie just outside 1 to 4, and "2x" is a number with text after it. In the last case
    // the factor is allowed but 8000 * 3 = 24000 exceeds 16384, while 4000 * 3 = 12000 would fit.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--supersample", "5"}, "--supersample wants 1, 2, 3 or 4"},
        {{"--supersample", "0"}, "--supersample wants 1, 2, 3 or 4"},
        {{"--supersample", "2x"}, "--supersample wants 1, 2, 3 or 4"},
        {{"--supersample", ""}, "--supersample wants 1, 2, 3 or 4"},
        {{"--supersample", "3", "--size", "8000x4000"}, "within 16384 pixels a side"},
    };
    for (const auto& c : cases) {
        // This part is a complete command, so the refusal has to come from the options appended to
        // it.
        std::vector<std::string> args = {"frame", "--at", "1", "--out", dir + "/bad.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = capture(args);
        EXPECT_EQ(run.status, 2) << c.args[1];
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        // A refusal must come before the output file is created.
        EXPECT_FALSE(fileExists(dir + "/bad.png"));
    }
}

TEST_F(CaptureSupersample, AFrameIsTheSameBytesEveryRunAndAntiAliased)
{
    // The blobs' silhouettes against the floor at 64 s.
    const std::vector<std::string> at = {"frame", "--at", "64", "--size", "320x180", "--debug"};
    // Uses EXPECT because ASSERT cannot return from a lambda that yields a value. After a failed
    // run the picture is empty and the size checks below stop the test.
    auto run = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> args = at;
        args.insert(args.end(), {"--out", dir + "/" + name});
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun r = capture(args);
        EXPECT_EQ(r.status, 0) << r.errors;
        return load(dir + "/" + name);
    };
    const Picture first = run("a.png", {"--supersample", "2"});
    const Picture second = run("b.png", {"--supersample", "2"});
    const Picture plain = run("plain.png", {});
    // The factor must not show in the result: the picture has the size asked for, not 640x360.
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 180);
    EXPECT_TRUE(first.rgb == second.rgb) << "two runs at --supersample 2 differ";
    // The loop indexes both pictures by the plain one's size.
    ASSERT_EQ(plain.rgb.size(), first.rgb.size());
    // The same picture (most pixels within a few levels) but not the same
    // bytes: the edges are blended.
    std::size_t close = 0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < plain.rgb.size(); ++i) {
        const int d = std::abs(int(plain.rgb[i]) - int(first.rgb[i]));
        // Counts colour bytes, not pixels. Of 172800 bytes, more than 155520 must lie within 24
        // levels of the plain frame.
        close += d <= 24 ? 1 : 0;
        differ += d != 0 ? 1 : 0;
    }
    EXPECT_GT(close, plain.rgb.size() * 9 / 10);
    // Without this a program that accepted the option and ignored it would pass.
    EXPECT_GT(differ, 0u);

    const nlohmann::json manifest = nlohmann::json::parse(readFile(dir + "/a.manifest.json"));
    EXPECT_EQ(manifest.at("options").at("supersample").get<int>(), 2);
}

TEST_F(CaptureSupersample, ARangeEqualsItsSingleFramesAndVerifyDrawsThemAgain)
{
    // 0.05 s at 60 fps spans three frame times, and frame 0 falls on --from itself, the instant
    // the single frame is drawn at.
    const ProgramRun range = capture({"frames", "--from", "13.85", "--to", "13.9", "--fps", "60", "--size", "256x144",
                                      "--supersample", "3", "--out", dir + "/range"});
    ASSERT_EQ(range.status, 0) << range.errors;
    const ProgramRun single = capture({"frame", "--at", "13.85", "--fps", "60", "--size", "256x144", "--supersample",
                                       "3", "--out", dir + "/single.png"});
    ASSERT_EQ(single.status, 0) << single.errors;
    const Picture inRange = load(dir + "/range/frame-000000.png");
    const Picture alone = load(dir + "/single.png");
    // Two pictures that failed to load would be equal.
    ASSERT_FALSE(inRange.rgb.empty());
    EXPECT_TRUE(inRange.rgb == alone.rgb) << "frame 0 of the range differs from the frame drawn alone";

    // The factor is not repeated here, so verify has to take 3 from the manifest to get matching
    // digests. The seed fixes which two frames are picked.
    const ProgramRun verify = capture({"verify", dir + "/range/manifest.json", "--frames", "2", "--seed", "7"});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
}

} // namespace
