// m3917-capture with --reduced-flashing, run as a user runs it, on the build's
// data.pak under Xvfb: a flashing stretch the default show fails passes the
// flash check, a reduced frame is the default one scaled where it would
// flash, and a frame reached by stepping equals the same frame of a range
// (the limiter's state is stepped before the first frame drawn).
#include "run_program.h"

#include <gtest/gtest.h>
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

std::vector<unsigned char> loadRgb(const std::string& path, int& width, int& height)
{
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &n, 3);
    std::vector<unsigned char> rgb;
    if (data != nullptr) {
        rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
        stbi_image_free(data);
    }
    return rgb;
}

class ReducedFlashingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("reduced_flashing");
        ASSERT_FALSE(dir.empty());
    }

    ProgramRun capture(std::vector<std::string> args)
    {
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    std::string dir;
};

TEST_F(ReducedFlashingRun, TheWorstStretchFailsByDefaultAndPassesReduced)
{
    // From 99.5 s a tenth of the screen flashes ten times a second.
    const std::vector<std::string> range = {"flashes", "--from", "98.5", "--to", "101", "--size", "320x180"};
    std::vector<std::string> reduced = range;
    reduced.push_back("--reduced-flashing");
    reduced.insert(reduced.end(), {"--out", dir + "/r.json"});

    const ProgramRun byDefault = capture(range);
    EXPECT_EQ(byDefault.status, 1) << byDefault.output << byDefault.errors;
    EXPECT_NE(byDefault.output.find("general flashes: FAIL"), std::string::npos) << byDefault.output;

    const ProgramRun gentle = capture(reduced);
    EXPECT_EQ(gentle.status, 0) << gentle.output << gentle.errors;
    EXPECT_NE(gentle.output.find("general flashes: pass"), std::string::npos) << gentle.output;
    EXPECT_NE(readFile(dir + "/r.json").find("\"reduced_flashing\": true"), std::string::npos);
}

TEST_F(ReducedFlashingRun, AReducedFrameIsTheDefaultScaledWhereItFlashes)
{
    const std::string plain = dir + "/plain.png";
    const std::string gentle = dir + "/gentle.png";
    ProgramRun run = capture({"frame", "--at", "99.55", "--size", "320x180", "--out", plain});
    ASSERT_EQ(run.status, 0) << run.errors;
    run = capture({"frame", "--at", "99.55", "--size", "320x180", "--reduced-flashing", "--out", gentle});
    ASSERT_EQ(run.status, 0) << run.errors;

    int w = 0, h = 0, w2 = 0, h2 = 0;
    const std::vector<unsigned char> a = loadRgb(plain, w, h);
    const std::vector<unsigned char> b = loadRgb(gentle, w2, h2);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    ASSERT_EQ(w2, w);
    ASSERT_EQ(h2, h);
    // The flashing areas (a part of the screen, not all of it) are held back
    // a good deal; the picture is still the same picture (the limiter scales
    // each area, it draws nothing of its own).
    long long changed = 0;
    std::size_t changedValues = 0;
    std::size_t darkHeldDark = 0;
    std::size_t dark = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        changed += difference;
        changedValues += difference > 0 ? 1 : 0;
        if (a[i] == 0) {
            ++dark;
            darkHeldDark += b[i] == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(static_cast<double>(changedValues) / static_cast<double>(a.size()), 0.05)
        << "hardly any of the frame is held back";
    ASSERT_GT(changedValues, 0u);
    EXPECT_GT(static_cast<double>(changed) / static_cast<double>(changedValues), 5.0)
        << "where the frame is held back, hardly by anything";
    EXPECT_EQ(darkHeldDark, dark) << "black is scaled, never lifted";
}

TEST_F(ReducedFlashingRun, AFrameReachedBySteppingEqualsTheSameFrameOfARange)
{
    // The range starts well before the limiter's memory; the single frame is
    // stepped to, and its limiter sees only the frames drawn before it.
    const std::string frames = dir + "/frames";
    ProgramRun run = capture({"frames", "--fps", "10", "--from", "90", "--to", "99.65", "--size", "160x90",
                              "--reduced-flashing", "--out", frames});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> files = listDirectory(frames);
    ASSERT_GE(files.size(), 96u);
    const std::string single = dir + "/single.png";
    run = capture({"frame", "--fps", "10", "--at", "99.5", "--size", "160x90", "--reduced-flashing", "--out", single});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(readFile(single) == readFile(frames + "/frame-000095.png")) << "the files differ";
    const std::string plain = dir + "/plain.png";
    run = capture({"frame", "--fps", "10", "--at", "99.5", "--size", "160x90", "--out", plain});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(readFile(single) == readFile(plain))
        << "the limiter did nothing at 99.5 s: the test would show nothing";
}

} // namespace
