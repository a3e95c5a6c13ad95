// The encoder module on its own, fed raw frames as the capture feeds them and
// run through the real ffmpeg: the colours a lossy video decodes to and the
// tags it carries, the lossless video's pixels, the exact frame rate in the
// arguments and the sound's span at a ratio rate. No display needed.
#include "run_program.h"
#include "capture/video_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace capture;

namespace {

const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

bool haveFfmpeg()
{
    struct stat st {};
    return ::stat(kFfmpeg.c_str(), &st) == 0 && ::stat(kFfprobe.c_str(), &st) == 0;
}

using Rgba = std::vector<std::uint8_t>;

Rgba solidFrame(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Rgba frame(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = r;
        frame[i + 1] = g;
        frame[i + 2] = b;
        frame[i + 3] = 255;
    }
    return frame;
}

// Encodes `frames` with the arguments the capture would use (no sound) and
// returns the file's path, or empty with a failure recorded.
std::string encode(EncodeJob job, const std::vector<Rgba>& frames, const std::string& name)
{
    const std::string dir = makeScratchDirectory("archive");
    job.outputPath = dir + "/" + name;
    job.withAudio = false;
    std::vector<std::string> args = ffmpegArguments(job);
    args[0] = kFfmpeg;
    FfmpegProcess ffmpeg;
    std::string error;
    if (!ffmpeg.start(args, {}, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    for (const Rgba& f : frames)
        if (!ffmpeg.write(f.data(), f.size())) {
            ADD_FAILURE() << "ffmpeg stopped taking frames";
            return {};
        }
    const int status = ffmpeg.finish();
    if (status != 0) {
        ADD_FAILURE() << "ffmpeg exit status " << status;
        return {};
    }
    return job.outputPath;
}

// The video's frames decoded in the stream's own pixel format (no
// conversion) or in `pixelFormat`, as one run of bytes.
std::string decodeRaw(const std::string& video, const std::string& pixelFormat = {})
{
    const std::string raw = video + ".raw";
    std::vector<std::string> args = {kFfmpeg,         "-v",   "error", "-y", "-i",
                                     "file:" + video, "-map", "0:v:0", "-f", "rawvideo"};
    if (!pixelFormat.empty())
        args.insert(args.end(), {"-pix_fmt", pixelFormat});
    args.push_back("file:" + raw);
    const ProgramRun run = runProgram(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    return readFile(raw);
}

std::string probeVideoStream(const std::string& video, const std::string& entries)
{
    const ProgramRun run = runProgram({kFfprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=" + entries, "-of", "default=nw=1", "file:" + video});
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
}

} // namespace

// --- colour -------------------------------------------------------------

TEST(VideoColour, RedAndGreyDecodeToBt709LimitedRangeAndSaySo)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    // BT.709, limited range: Y = 16 + 219 Y', Cb = 128 + 224 (B' - Y') / 1.8556,
    // Cr = 128 + 224 (R' - Y') / 1.5748, with Y' = 0.2126 R' + 0.7152 G' + 0.0722 B'.
    // Pure red: 62.6, 102.3, 240. Mid-grey 128: 125.9, 128, 128. (BT.601
    // would give red a Y of 81 and Cb 90.)
    struct Expected {
        std::uint8_t r, g, b;
        double y, cb, cr;
    };
    const Expected red = {255, 0, 0, 16 + 219 * 0.2126, 128 - 224 * 0.2126 / 1.8556, 240.0};
    const Expected grey = {128, 128, 128, 16 + 219 * 128 / 255.0, 128.0, 128.0};

    const int w = 64;
    const int h = 64;
    const int each = 8; // frames of each colour, so a lossy encoder settles
    std::vector<Rgba> frames;
    for (const Expected* e : {&red, &grey})
        for (int i = 0; i < each; ++i)
            frames.push_back(solidFrame(w, h, e->r, e->g, e->b));

    for (Container container : {Container::Mp4, Container::Mkv, Container::Webm}) {
        EncodeJob job;
        job.container = container;
        job.width = w;
        job.height = h;
        job.fps = 30;
        const char* name = container == Container::Mp4 ? "c.mp4" : container == Container::Mkv ? "c.mkv" : "c.webm";
        SCOPED_TRACE(name);
        const std::string video = encode(job, frames, name);
        ASSERT_FALSE(video.empty());

        const std::string tags =
            probeVideoStream(video, "pix_fmt,color_space,color_primaries,color_transfer,color_range");
        EXPECT_NE(tags.find("pix_fmt=yuv420p\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("color_space=bt709\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("color_primaries=bt709\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("color_transfer=bt709\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("color_range=tv\n"), std::string::npos) << tags;

        const std::string yuv = decodeRaw(video);
        const std::size_t lumaSize = static_cast<std::size_t>(w) * h;
        const std::size_t chromaSize = lumaSize / 4;
        const std::size_t frameSize = lumaSize + 2 * chromaSize;
        ASSERT_EQ(yuv.size(), frameSize * frames.size());
        int k = 0;
        for (const Expected* e : {&red, &grey}) {
            // The last frame of each colour, at the middle of the picture.
            const std::size_t base = frameSize * static_cast<std::size_t>((k + 1) * each - 1);
            const auto at = [&](std::size_t offset) { return static_cast<unsigned char>(yuv[base + offset]); };
            const double y = at(static_cast<std::size_t>(h / 2) * w + w / 2);
            const std::size_t c = static_cast<std::size_t>(h / 4) * (w / 2) + w / 4;
            const double cb = at(lumaSize + c);
            const double cr = at(lumaSize + chromaSize + c);
            EXPECT_NEAR(y, e->y, 1.0) << (k == 0 ? "red" : "grey");
            EXPECT_NEAR(cb, e->cb, 1.0) << (k == 0 ? "red" : "grey");
            EXPECT_NEAR(cr, e->cr, 1.0) << (k == 0 ? "red" : "grey");
            ++k;
        }
    }
}

// --- lossless -----------------------------------------------------------

TEST(VideoLossless, EveryFrameDecodesToTheRgbItWasGiven)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    // Noise: any rounding, chroma subsampling or range squeeze shows.
    const int w = 48;
    const int h = 32;
    std::mt19937 random(3917);
    std::vector<Rgba> frames(5, Rgba(static_cast<std::size_t>(w) * h * 4));
    std::string expected;
    for (Rgba& f : frames)
        for (std::size_t i = 0; i < f.size(); ++i) {
            f[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random() & 0xff);
            if (i % 4 != 3)
                expected.push_back(static_cast<char>(f[i]));
        }
    EncodeJob job;
    job.container = Container::Mkv;
    job.lossless = true;
    job.width = w;
    job.height = h;
    job.fps = 30;
    const std::string video = encode(job, frames, "l.mkv");
    ASSERT_FALSE(video.empty());
    const std::string tags = probeVideoStream(video, "codec_name,color_space,color_range");
    EXPECT_NE(tags.find("codec_name=ffv1\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("color_range=pc\n"), std::string::npos) << tags;
    const std::string rgb = decodeRaw(video, "rgb24");
    ASSERT_EQ(rgb.size(), expected.size());
    EXPECT_TRUE(rgb == expected) << "the decoded pixels differ from those encoded";
}

// --- the exact rate -----------------------------------------------------

TEST(VideoRate, FfmpegIsToldTheExactRatio)
{
    struct Case {
        FrameRate rate;
        const char* text;
    };
    const Case cases[] = {{60, "60"}, {FrameRate(30000, 1001), "30000/1001"}, {FrameRate(60000, 1001), "60000/1001"}};
    for (const Case& c : cases) {
        EncodeJob job;
        job.fps = c.rate;
        job.width = 64;
        job.height = 36;
        job.outputPath = "out.mkv";
        const std::vector<std::string> a = ffmpegArguments(job);
        std::string given;
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == "-framerate")
                given = a[i + 1];
        EXPECT_EQ(given, c.text);
    }
}

TEST(VideoRate, TheSoundSpansTheFramesToTheSampleAtARatioRate)
{
    struct Case {
        std::int64_t frames;
        FrameRate rate;
        int sampleRate;
        std::int64_t samples; // frames * den / num seconds, to the nearest sample
    };
    const Case cases[] = {
        {30, FrameRate(30000, 1001), 48000, 48048},       // 1.001 s exactly
        {1, FrameRate(30000, 1001), 44100, 1471},         // 1471.47
        {2, FrameRate(60000, 1001), 44100, 1471},         // the same 1/29.97 s
        {60000, FrameRate(60000, 1001), 44100, 44144100}, // 1001 s exactly: no drift
        {8250, FrameRate(60000, 1001), 44100, 6069814},   // 6069813.75: about the whole show
        {15, 30, 44100, 22050},
    };
    for (const Case& c : cases) {
        std::int64_t first = -1;
        std::int64_t count = -1;
        audioSpan(2.0, c.frames, c.rate, c.sampleRate, first, count);
        EXPECT_EQ(first, 2 * c.sampleRate);
        EXPECT_EQ(count, c.samples) << c.frames << " frames at " << c.rate.text();
    }
}
