// The beat's entry at 14 s, drawn by m3917-capture on the build's data.pak
// under Xvfb: the intro's flashes fade out before the beat comes in, so the
// picture does not fall by a third of its brightness in one frame. The drop
// itself cuts to the vault's own framing (the intro's last shot ends there),
// so the frame that starts at the beat's entry may differ as a cut does, but
// not by a third; the frames that lead up to it by a tenth at most.
#include "run_program.h"

#include "demo/frame_values.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

double meanLuma(const std::string& path)
{
    int w = 0;
    int h = 0;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (data == nullptr)
        return -1.0;
    double sum = 0.0;
    for (int i = 0; i < w * h; ++i)
        sum += 0.299 * data[i * 3] + 0.587 * data[i * 3 + 1] + 0.114 * data[i * 3 + 2];
    stbi_image_free(data);
    return sum / (w * h);
}

TEST(IntroEndBrightness, NoFrameFallsByAThirdWhereTheBeatComesIn)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    struct stat st {};
    if (::stat(kData.c_str(), &st) != 0)
        GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
    const std::string dir = makeScratchDirectory("intro-end");
    ASSERT_FALSE(dir.empty());
    const ProgramRun run = runProgram({kProgram, "frames", "--from", "13.9", "--to", "14.1", "--fps", "60", "--size",
                                       "320x180", "--data", kData, "--out", dir + "/f"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<double> means;
    for (const std::string& name : listDirectory(dir + "/f")) {
        if (name.rfind("frame-", 0) == 0)
            means.push_back(meanLuma(dir + "/f/" + name));
    }
    ASSERT_EQ(means.size(), 12u);
    // Frame i is at 13.9 + i / 60 s; the first at or after the beat's entry
    // is the drop's cut.
    const std::size_t dropFrame = static_cast<std::size_t>(std::ceil((kIntroEndMs / 1000.0 - 13.9) * 60.0 - 1e-6));
    for (std::size_t i = 1; i < means.size(); ++i) {
        ASSERT_GE(means[i], 0.0);
        // A tenth of the picture's brightness at most from frame to frame;
        // at the drop's cut the framing changes, but the flashes cut off
        // there took a third and more (89 -> 53).
        const double bound = i == dropFrame ? 1.0 / 3.0 : 0.1;
        EXPECT_LT(std::abs(means[i] - means[i - 1]), bound * means[i - 1])
            << "frame " << i << " at " << 13.9 + i / 60.0 << " s: " << means[i - 1] << " -> " << means[i];
    }
}

} // namespace
