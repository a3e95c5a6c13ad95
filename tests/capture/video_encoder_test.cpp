// What the video encoder hands ffmpeg: the sound's span and WAV file, the
// argument vector for each container, and the lookup of the program on PATH.
#include "run_program.h"
#include "capture/image_ops.h"
#include "capture/video_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace capture;

// --- the sound ----------------------------------------------------------

TEST(VideoSound, TheSpanFollowsTheFramesToTheSample)
{
    std::int64_t first = 0;
    std::int64_t count = 0;
    // The span starts at 14 * 44100 = 617400 and lasts 15 / 30 s, which is 22050 samples. Both
    // results come back through the last two arguments.
    audioSpan(14.0, 15, 30, 44100, first, count);
    EXPECT_EQ(first, 617400);
    EXPECT_EQ(count, 22050);
    // At another rate: 300 frames at 60 a second are 5 s, and 5 * 48000 = 240000.
    audioSpan(0.0, 300, 60, 48000, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 240000);
}

TEST(VideoSound, TheWavHoldsExactlyTheRangeAndSilencePastTheSong)
{
    // Three stereo frames: (1, -1), (2, -2), (3, -3).
    const std::vector<std::int16_t> song = {1, -1, 2, -2, 3, -3};
    // The last two arguments count stereo frames, not single values: start at frame 1, take 4. The
    // song has only frames 1 and 2 left from there, so the other two must be filled with zeros.
    const std::vector<std::uint8_t> wav = wavBytes(song, 2, 44100, 1, 4);
    // A 44-byte header, then 4 frames of 2 channels at 2 bytes each.
    ASSERT_EQ(wav.size(), 44u + 4 * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // WAV numbers are stored low byte first, so they are put together byte by byte, which works
    // whatever the host's own byte order.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24);
    };
    auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8); };
    // The RIFF size leaves out the first 8 bytes of the file: 60 - 8 = 52.
    EXPECT_EQ(u32(4), 36u + 16u);
    EXPECT_EQ(u32(24), 44100u);      // sample rate
    EXPECT_EQ(u32(28), 44100u * 4u); // bytes a second
    EXPECT_EQ(u32(40), 16u);         // data bytes
    const std::vector<std::int16_t> samples = {s16(44), s16(46), s16(48), s16(50), s16(52), s16(54), s16(56), s16(58)};
    EXPECT_EQ(samples, (std::vector<std::int16_t>{2, -2, 3, -3, 0, 0, 0, 0}));
}

// --- ffmpeg -------------------------------------------------------------

TEST(VideoEncoder, TheOutputNameIsOneFileArgumentWhateverItLooksLike)
{
    // These names hold shell characters, look like an option, or look like a protocol ffmpeg
    // knows. The file: prefix makes ffmpeg take each as a plain file name. Nothing is run here;
    // only the argument vector is examined.
    const std::vector<std::string> names = {
        "/tmp/a b/it's \"x\"; $(touch pwned) `id`.mp4",
        "-y.mp4",
        "rtmp://example.invalid/live.mp4",
        "pipe:1",
    };
    for (const std::string& name : names) {
        EncodeJob job;
        job.outputPath = name;
        job.width = 320;
        job.height = 180;
        job.fps = 30;
        const std::vector<std::string> args = ffmpegArguments(job);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back(), "file:" + name);
        // Counts the arguments that contain the name, to show that it appears in the output
        // argument and nowhere else.
        int mentions = 0;
        for (const std::string& a : args)
            mentions += a.find(name) != std::string::npos ? 1 : 0;
        EXPECT_EQ(mentions, 1) << name;
    }
}

TEST(VideoEncoder, EachContainerGetsItsCodecsAndTheFramesFormat)
{
    struct Case {
        Container container;
        const char* video;
        const char* audio;
        const char* format;
    };
    const Case cases[] = {
        {Container::Mp4, "libx264", "aac", "mp4"},
        {Container::Mkv, "libx264", "flac", "matroska"},
        {Container::Webm, "libvpx-vp9", "libopus", "webm"},
    };
    for (const Case& c : cases) {
        EncodeJob job;
        job.container = c.container;
        job.width = 320;
        job.height = 180;
        job.fps = 30;
        job.outputPath = "out";
        const std::vector<std::string> a = ffmpegArguments(job);
        // Gives the argument after the first occurrence of a flag, or an empty string when the
        // flag is missing. For a flag that may appear for both input and output, the input's comes
        // first.
        auto after = [&](const std::string& flag, std::size_t from = 0) -> std::string {
            for (std::size_t i = from; i + 1 < a.size(); ++i)
                if (a[i] == flag)
                    return a[i + 1];
            return {};
        };
        EXPECT_EQ(a[0], "ffmpeg");
        EXPECT_EQ(after("-c:v"), c.video);
        EXPECT_EQ(after("-c:a"), c.audio);
        EXPECT_EQ(after("-pix_fmt"), "rgba"); // the input frames
        EXPECT_EQ(after("-video_size"), "320x180");
        EXPECT_EQ(after("-framerate"), "30");
        EXPECT_EQ(after("-i"), "pipe:0");
        // The format is named, never guessed from the output's name.
        std::string format;
        // Unlike the lookup above, this keeps the last -f, because ffmpeg reads the options of an
        // output just before its name and an earlier -f describes an input.
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == "-f")
                format = a[i + 1];
        EXPECT_EQ(format, c.format);
    }
}

TEST(VideoEncoder, PathLookupFindsOnlyExecutableFiles)
{
    const std::string dir = makeScratchDirectory("logic");
    const std::string tool = dir + "/fake-tool";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(tool, {'#', '!'}, error)) << error;
    const char* old = std::getenv("PATH");
    // The value is copied before PATH is changed, since setenv may invalidate the pointer that
    // getenv returned.
    const std::string saved = old != nullptr ? old : "";
    // The missing directory comes first to show that the lookup goes on to the next entry.
    setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
    EXPECT_EQ(findOnPath("fake-tool"), "") << "not executable yet";
    // Only the mode changes between the two lookups, so the execute permission alone decides
    // whether the tool is found.
    chmod(tool.c_str(), 0755);
    EXPECT_EQ(findOnPath("fake-tool"), tool);
    EXPECT_EQ(findOnPath("no-such-tool-anywhere"), "");
    // The environment belongs to the whole process, so later tests need PATH back. The checks
    // since the change are EXPECTs, which don't leave the test early and skip this line.
    setenv("PATH", saved.c_str(), 1);
}
