// m3917-capture --hud on the build's data.pak under Xvfb: the frame with the
// heads-up line differs from the one without only in the line's box at the
// top left, the option is kept in the manifest, and the line is drawn the
// same way every time (a capture stays reproducible).
#include "run_program.h"

#include "demo/hud_line.h"
#include "render/text_overlay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const std::string& path)
{
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
    if (data != nullptr) {
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

class HudCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        struct stat st {};
        if (::stat(kData.c_str(), &st) != 0)
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("hud-capture");
        ASSERT_FALSE(dir.empty());
    }

    Picture frame(const std::string& name, bool hud)
    {
        std::vector<std::string> args = {kProgram,  "frame",  "--at", "61",    "--size",
                                         "480x270", "--data", kData,  "--out", dir + "/" + name};
        if (hud)
            args.push_back("--hud");
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, 0) << run.errors;
        return load(dir + "/" + name);
    }

    std::string dir;
};

TEST_F(HudCapture, DiffersOnlyInTheLinesBox)
{
    const Picture plain = frame("plain.png", false);
    const Picture hud = frame("hud.png", true);
    ASSERT_EQ(plain.width, 480);
    ASSERT_EQ(hud.width, 480);
    ASSERT_EQ(hud.height, 270);
    // The line the frame shows: one frame drawn at 61 s (state 14) with the
    // capture's frame time of 1/60 s, broken to the picture's width; its box
    // in the picture's rows (top down).
    demo::HudValues values;
    values.musicMs = 61000.0;
    values.state = 14;
    demo::FrameTimeWindow times;
    times.add(1.0 / 60.0);
    values.times = times.summary();
    const std::vector<std::string> lines =
        demo::wrapAtGaps(demo::hudLine(values), text_overlay::columnsThatFit(hud.width, hud.height));
    const text_overlay::Box box = text_overlay::layoutBox(lines, 0, 0, hud.width, hud.height);
    ASSERT_FALSE(box.empty());
    const int boxTop = hud.height - (box.y + box.height);
    const int boxBottom = hud.height - box.y;
    const int boxLeft = box.x;
    const int boxRight = box.x + box.width;
    int differing = 0;
    int outside = 0;
    int darker = 0;
    for (int y = 0; y < hud.height; ++y) {
        for (int x = 0; x < hud.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * hud.width + x) * 3;
            const bool same =
                plain.rgb[i] == hud.rgb[i] && plain.rgb[i + 1] == hud.rgb[i + 1] && plain.rgb[i + 2] == hud.rgb[i + 2];
            if (same)
                continue;
            ++differing;
            if (y < boxTop || y >= boxBottom || x < boxLeft || x >= boxRight)
                ++outside;
            if (hud.rgb[i] + hud.rgb[i + 1] + hud.rgb[i + 2] < plain.rgb[i] + plain.rgb[i + 1] + plain.rgb[i + 2])
                ++darker;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels changed outside the line's box";
    // Nearly all of the box darkens what is under it.
    EXPECT_GT(differing, (boxRight - boxLeft) * (boxBottom - boxTop) * 9 / 10);
    EXPECT_GT(darker, differing / 2) << "the box darkens what is under it";
}

TEST_F(HudCapture, KeptInTheManifestAndDrawnTheSameEachTime)
{
    const Picture first = frame("a.png", true);
    const Picture second = frame("b.png", true);
    ASSERT_FALSE(first.rgb.empty());
    EXPECT_TRUE(first.rgb == second.rgb);
    const nlohmann::json withHud = nlohmann::json::parse(readFile(dir + "/a.manifest.json"));
    EXPECT_EQ(withHud.at("options").at("hud"), true);
    (void)frame("c.png", false);
    const nlohmann::json without = nlohmann::json::parse(readFile(dir + "/c.manifest.json"));
    EXPECT_EQ(without.at("options").at("hud"), false);
}

// A range drawn with the line, then drawn again in part by verify (which
// seeks to each frame it checks): the line must read the same, at a frame
// rate below 60 too, where no frame of a capture is late.
TEST_F(HudCapture, VerifyDrawsTheSameLineAtThirtyFramesASecond)
{
    const std::string frames = dir + "/frames";
    const ProgramRun run = runProgram({kProgram, "frames", "--hud", "--fps", "30", "--size", "960x540", "--from", "60",
                                       "--to", "60.5", "--data", kData, "--out", frames});
    ASSERT_EQ(run.status, 0) << run.errors;
    const ProgramRun verify =
        runProgram({kProgram, "verify", frames + "/manifest.json", "--frames", "5", "--seed", "3", "--data", kData});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
}

} // namespace
