// PNG frames written on worker threads: the same bytes the drawing thread
// would write, and a failed write that stops the run with its reason.
#include "run_program.h"
#include "capture/png_frame_writer.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace capture;

TEST(PngFrameWriter, WorkersWriteTheBytesTheDrawingThreadWrites)
{
    // Frames of varied content (odd width, so rows are not word-aligned),
    // handed over faster than they are written: the queue fills and take()
    // waits. The buffer is overwritten right after each take(), as the pixel
    // readback's mapping is.
    const int width = 37;
    const int height = 23;
    const int frames = 24;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    const std::string inlineDir = makeScratchDirectory("logic");
    const std::string workerDir = makeScratchDirectory("logic");
    {
        PngFrameWriter onCaller(inlineDir, width, height, 0);
        PngFrameWriter onWorkers(workerDir, width, height, 3);
        for (int n = 0; n < frames; ++n) {
            for (std::size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(n) * 7) % 251);
            ASSERT_TRUE(onCaller.take(n, rgba.data()));
            ASSERT_TRUE(onWorkers.take(n, rgba.data()));
            std::fill(rgba.begin(), rgba.end(), 0);
        }
        EXPECT_TRUE(onCaller.finish());
        EXPECT_TRUE(onWorkers.finish());
        EXPECT_EQ(onWorkers.written(), frames);
    }
    const std::vector<std::string> names = listDirectory(workerDir);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(frames)) << "no temporary files are left";
    EXPECT_EQ(names, listDirectory(inlineDir));
    for (const std::string& name : names) {
        const std::string bytes = readFile(workerDir + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, readFile(inlineDir + "/" + name)) << name;
    }
    // And the picture is the frame, flipped top-down, alpha dropped.
    int w = 0, h = 0, channels = 0;
    const std::string last = readFile(workerDir + "/frame-000023.png");
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(last.data()),
                                                   static_cast<int>(last.size()), &w, &h, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(channels, 3);
    const std::size_t bottomLeft = static_cast<std::size_t>(height - 1) * width * 4; // first texel of the top row in GL
    EXPECT_EQ(decoded[0], static_cast<std::uint8_t>((bottomLeft * 31 + 23 * 7) % 251));
    stbi_image_free(decoded);
}

TEST(PngFrameWriter, AFailedWriteStopsTheRunWithItsReason)
{
    const int width = 8;
    const int height = 8;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 100);
    const std::string missing = makeScratchDirectory("logic") + "/not-there";
    PngFrameWriter writer(missing, width, height, 2);
    bool refused = false;
    // The first failures are seen by the workers; a later take() is refused.
    for (int n = 0; n < 200 && !refused; ++n) {
        refused = !writer.take(n, rgba.data());
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.written(), 0);
    EXPECT_NE(writer.error().find("not-there"), std::string::npos) << writer.error();
}
