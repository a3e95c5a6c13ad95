// The live program's seek (seekShow, host/show_frame.h) against the capture:
// in driven mode, the frame drawn right after a seek to T must be the very
// frame the capture tool draws at T, having stepped every frame from the
// show's start. The show is first taken somewhere else (a later frame, or an
// earlier one, drawn), so that a seek which kept any of the tracks, the beat
// clock or the level meter from before, or which stepped one of them
// differently, draws another picture.
#include "demo/main_effect.h"
#include "demo/seek_plan.h"
#include "engine/log.h"
#include "capture/capture_options.h"
#include "capture/frame_clock.h"
#include "capture/pixel_readback.h"
#include "capture/show_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace capture;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kTimes = 20;

std::int64_t differingBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return static_cast<std::int64_t>(std::max(a.size(), b.size()));
    std::int64_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

TEST(SeekEqualsCapture, TheFrameAfterASeekIsTheCapturesFrameAtTwentyTimes)
{
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    Options options;
    options.command = Command::Frames; // the whole song is decoded
    options.width = kWidth;
    options.height = kHeight;
    options.aspectIndex = 2;
    options.dataPath = M3917_DATA_PAK;
    const FrameClock clock = frameClockFor(0.0, FrameRate{static_cast<int>(demo::kSeekRateNum)});
    ShowDriver driver;
    std::string error;
    ASSERT_TRUE(driver.start(options, clock, error)) << error;
    const ShowDriver::Snapshot fresh = driver.save();
    PixelReadback readback;
    ASSERT_TRUE(readback.init(kWidth, kHeight, error)) << error;

    const std::int64_t lastFrame = demo::planSeek(kShowEndMs - 600.0, kShowEndMs).target;
    std::vector<std::uint8_t> previous;
    int distinctPictures = 0;
    for (int k = 0; k < kTimes; ++k) {
        // Off the grid and spread over the show: the intro, every part, the end.
        const double ms = 1234.5 + k * (kShowEndMs - 2500.0) / (kTimes - 1);
        const std::int64_t index = demo::planSeek(ms, kShowEndMs).target;
        SCOPED_TRACE("seek to " + std::to_string(ms) + " ms, frame " + std::to_string(index));

        driver.restore(fresh);
        ASSERT_TRUE(driver.draw(index));
        std::vector<std::uint8_t> captured;
        readback.readNow(captured);
        const std::int32_t capturedState = driver.effect().sceneTrack.activeIndex();

        // Elsewhere first: alternately a frame well before and well after.
        const std::int64_t elsewhere = k % 2 == 0 ? std::min(index + 2000, lastFrame) : index / 3;
        if (elsewhere > index)
            ASSERT_TRUE(driver.draw(elsewhere));
        else {
            driver.restore(fresh);
            ASSERT_TRUE(driver.draw(elsewhere));
        }
        driver.seekTo(index);
        ASSERT_TRUE(driver.draw(index));
        std::vector<std::uint8_t> seeked;
        readback.readNow(seeked);

        EXPECT_EQ(driver.effect().sceneTrack.activeIndex(), capturedState);
        EXPECT_EQ(differingBytes(seeked, captured), 0) << "the seek's frame is not the capture's";
        if (differingBytes(captured, previous) != 0)
            ++distinctPictures;
        previous = captured;
    }
    // The comparison means something only if the show drew a picture that
    // changes across the show.
    EXPECT_EQ(distinctPictures, kTimes);
    readback.release();
    driver.shutDown();
    lumarack::setLogSink(nullptr, nullptr);
}

} // namespace
