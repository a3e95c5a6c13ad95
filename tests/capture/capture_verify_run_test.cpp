// Manifests of real captures and `m3917-capture verify` on them, on the
// build's data.pak under Xvfb: a short `frames` run's manifest field for
// field (its frame digests those of the PNGs' decoded RGB), a single frame's,
// a lossless video's (its digests those of the decoded video), verify passing
// on an untouched capture, naming the frame whose digest was altered, and
// refusing a manifest made with other data or that cannot be read.
#include "run_program.h"

#include "common/version.h"
#include "capture/capture_manifest.h"
#include "capture/frame_hash.h"
#include "capture/png_frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;
const std::string kFfmpeg = "/usr/bin/ffmpeg";

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The SHA-256 of a PNG's pixels as decoded, RGB top-down.
std::string pngPixelsSha256(const std::string& path, int& width, int& height)
{
    int channels = 0;
    // Decoding to RGB makes the digest depend on the pixels alone, not on how the PNG was
    // compressed.
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    // A message in place of a digest can match no recorded one, and the failed comparison then
    // prints the path.
    if (data == nullptr)
        return "no picture in " + path;
    const std::string hex = capture::sha256Hex(data, static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return hex;
}

void writeText(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, so a program started
    // next reads the whole file. Existing content is replaced, which is how the tests alter a
    // manifest in place.
    std::ofstream(path, std::ios::binary) << text;
}

// Tests make a real capture in their own directory, read or alter its manifest, and run verify on
// it. The ffmpeg check is left to the one test that encodes a video, so the others run without it.
class CaptureVerify : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("verify");
        ASSERT_FALSE(dir.empty());
    }

    ProgramRun capture(std::vector<std::string> args)
    {
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    // 18 frames at 60 fps, 10 s into the show, as PNG files in dir/frames.
    std::string shortFrames()
    {
        // 0.3 s at 60 fps is 18 frames. No --fps is passed, so the count also rests on the default
        // rate. A failed run is reported here, but the path is returned all the same.
        const std::string frames = dir + "/frames";
        const ProgramRun run = capture({"frames", "--out", frames, "--size", "96x54", "--from", "10", "--to", "10.3"});
        EXPECT_EQ(run.status, 0) << run.errors;
        return frames + "/manifest.json";
    }

    std::string dir;
};

TEST_F(CaptureVerify, FramesManifestRecordsTheRunAndEachFramesPixels)
{
    const std::string path = shortFrames();
    capture::Manifest m;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(readFile(path), m, error)) << error;

    EXPECT_EQ(m.programVersion, kM3917Version);
    std::string dataHex;
    ASSERT_TRUE(capture::dataSha256(kData, dataHex, error)) << error;
    const std::string pak = readFile(kData);
    // Checks the helper against a digest of the pak's whole contents first, so the next comparison
    // does not rest on the helper alone.
    EXPECT_EQ(dataHex, capture::sha256Hex(pak.data(), pak.size()));
    EXPECT_EQ(m.dataSha256, dataHex);
    // These two lines expect Mesa's software renderer; on a hardware driver the test fails here
    // even if the capture is right.
    EXPECT_NE(m.glRenderer.find("llvmpipe"), std::string::npos) << m.glRenderer;
    EXPECT_NE(m.glVersion.find("Mesa"), std::string::npos) << m.glVersion;
    EXPECT_EQ(m.options.command, capture::Command::Frames);
    EXPECT_EQ(m.options.width, 96);
    EXPECT_EQ(m.options.height, 54);
    // The rate was not given on the command line, so this is the default, kept as a fraction.
    EXPECT_EQ(m.options.rate, capture::FrameRate(60, 1));
    EXPECT_EQ(m.options.fromSeconds, 10.0);
    // Exact comparison of doubles: 10.3 has to come back from the manifest's text as the same
    // value.
    EXPECT_EQ(m.options.toSeconds, 10.3);
    // Neither this option nor the aspect was passed, so the manifest must record defaults as well
    // as what was typed.
    EXPECT_FALSE(m.options.lowRes);
    EXPECT_EQ(m.options.aspectIndex, 2);

    std::vector<std::string> pngs;
    ASSERT_TRUE(capture::frameFilesIn(dir + "/frames", pngs, error)) << error;
    ASSERT_EQ(pngs.size(), 18u);
    ASSERT_EQ(m.frameCount, 18);
    // Both lists are indexed by frame number below, so their sizes are settled first.
    ASSERT_EQ(m.frameSha256.size(), 18u);
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        int w = 0;
        int h = 0;
        // The file name is built from i instead of taken from the listing, which ties digest i to
        // the file numbered i whatever order the listing has.
        EXPECT_EQ(m.frameSha256[i], pngPixelsSha256(capture::frameFileName(dir + "/frames", i), w, h)) << i;
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 54);
    }
    // The show moves: the digests are of different frames, not one repeated.
    EXPECT_NE(m.frameSha256.front(), m.frameSha256.back());
}

TEST_F(CaptureVerify, SingleFrameManifest)
{
    const std::string png = dir + "/one.png";
    // A rate that is no whole number, to see that numerator and denominator reach the manifest
    // unrounded.
    const ProgramRun run = capture({"frame", "--at", "30", "--out", png, "--size", "96x54", "--fps", "30000/1001"});
    ASSERT_EQ(run.status, 0) << run.errors;
    capture::Manifest m;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(readFile(dir + "/one.manifest.json"), m, error)) << error;
    EXPECT_EQ(m.options.command, capture::Command::Frame);
    EXPECT_EQ(m.options.atSeconds, 30.0);
    EXPECT_EQ(m.options.rate, capture::FrameRate(30000, 1001));
    ASSERT_EQ(m.frameCount, 1);
    int w = 0;
    int h = 0;
    EXPECT_EQ(m.frameSha256[0], pngPixelsSha256(png, w, h));

    const ProgramRun verify = capture({"verify", dir + "/one.manifest.json"});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
    // At 30000/1001 fps, 30 s is 899.1 frame times, between two frames. The time reported is still
    // the one asked for, not that of a neighbouring frame.
    EXPECT_NE(verify.output.find("frame 0 at 30000.000 ms: matches"), std::string::npos) << verify.output;
}

TEST_F(CaptureVerify, UntouchedCapturePassesAndASeedRepeatsThePick)
{
    const std::string path = shortFrames();
    const ProgramRun first = capture({"verify", path, "--frames", "4", "--seed", "11"});
    EXPECT_EQ(first.status, 0) << first.output << first.errors;
    EXPECT_NE(first.output.find("seed 11"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("all 4 frames match"), std::string::npos) << first.output;
    // Equal output means the same four frames in the same order, and nothing in the text that
    // changes from run to run.
    const ProgramRun again = capture({"verify", path, "--frames", "4", "--seed", "11"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, first.output);

    // Without a seed one is taken from the clock and printed.
    const ProgramRun unseeded = capture({"verify", path});
    EXPECT_EQ(unseeded.status, 0) << unseeded.output << unseeded.errors;
    EXPECT_NE(unseeded.output.find("--seed "), std::string::npos) << unseeded.output;
    // Without --frames, five are checked.
    EXPECT_NE(unseeded.output.find("all 5 frames match"), std::string::npos) << unseeded.output;
}

TEST_F(CaptureVerify, AlteredFrameDigestIsNamed)
{
    const std::string path = shortFrames();
    nlohmann::json doc = nlohmann::json::parse(readFile(path));
    std::string digest = doc["frameSha256"][7];
    // Changes one hex digit to another, so the digest keeps its length and form and is wrong only
    // in value.
    digest[0] = digest[0] == '0' ? '1' : '0';
    doc["frameSha256"][7] = digest;
    writeText(path, doc.dump(2));

    // All 18 frames, so frame 7 is among them.
    const ProgramRun run = capture({"verify", path, "--frames", "18"});
    // Status 1 says the manifest was read and a frame did not match; an unreadable manifest gives
    // 2.
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // Frame n is at 10 s + n / 60 s: frame 7 at 10116.667 ms, frame 6 at 10100.000 ms. Its
    // neighbour still matching shows that the fault is pinned to the altered entry.
    EXPECT_NE(run.output.find("frame 7 (frame-000007.png) at 10116.667 ms: DIFFERS"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame 6 (frame-000006.png) at 10100.000 ms: matches"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1 of 18 frames differ"), std::string::npos) << run.output;
}

TEST_F(CaptureVerify, ManifestOfOtherDataIsRefusedByField)
{
    const std::string path = shortFrames();
    nlohmann::json doc = nlohmann::json::parse(readFile(path));
    // Just this field is altered. The driver fields still describe the machine, so the message
    // must name data.sha256 and no driver field.
    doc["data"]["sha256"] = std::string(64, '0');
    writeText(path, doc.dump(2));
    const ProgramRun run = capture({"verify", path});
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("data.sha256"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("driver."), std::string::npos) << run.errors;
    // The refusal comes before any frame is reported as compared.
    EXPECT_EQ(run.output.find("matches"), std::string::npos) << run.output;
}

TEST_F(CaptureVerify, UnreadableManifestIsStatusTwo)
{
    // Three ways to fail: a file that does not exist, one that is not JSON, and one that is valid
    // JSON of another format. The message has to name the path in each case.
    writeText(dir + "/garbage.json", "{ not json");
    writeText(dir + "/other.json", "{\"format\": \"something\"}");
    for (const std::string& path : {dir + "/missing.json", dir + "/garbage.json", dir + "/other.json"}) {
        const ProgramRun run = capture({"verify", path});
        EXPECT_EQ(run.status, 2) << path << ": " << run.errors;
        EXPECT_NE(run.errors.find(path), std::string::npos) << run.errors;
    }
    // Run without capture(), which would add --data, so that the command stands with no argument.
    const ProgramRun noManifest = runProgram({kProgram, "verify"});
    EXPECT_EQ(noManifest.status, 2);
}

TEST_F(CaptureVerify, LosslessVideoManifestHoldsTheDecodedFrames)
{
    if (!fileExists(kFfmpeg))
        GTEST_SKIP() << "needs ffmpeg";
    const std::string video = dir + "/clip.mkv";
    // No option names the container; the manifest is expected to record Mkv for the .mkv name.
    const ProgramRun run =
        capture({"video", "--out", video, "--size", "96x54", "--from", "20", "--to", "20.3", "--lossless"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string path = dir + "/clip.manifest.json";
    capture::Manifest m;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(readFile(path), m, error)) << error;
    EXPECT_EQ(m.options.command, capture::Command::Video);
    EXPECT_EQ(m.options.container, capture::Container::Mkv);
    EXPECT_TRUE(m.options.lossless);
    EXPECT_EQ(m.options.fromSeconds, 20.0);
    ASSERT_EQ(m.frameCount, 18);

    const std::string raw = dir + "/clip.rgb";
    // "file:" makes ffmpeg take the rest as a plain path, even if it contains a colon. The first
    // video stream is written as bare rgb24, the same three-byte layout the digests are taken
    // over.
    const ProgramRun decode = runProgram({kFfmpeg, "-v", "error", "-y", "-i", "file:" + video, "-map", "0:v:0", "-f",
                                          "rawvideo", "-pix_fmt", "rgb24", "file:" + raw});
    ASSERT_EQ(decode.status, 0) << decode.errors;
    const std::string rgb = readFile(raw);
    const std::size_t frameBytes = 96 * 54 * 3;
    // 96 * 54 * 3 = 15552 bytes a frame, 279936 for 18. The loop reads by offset, so a short
    // decode must stop the test here.
    ASSERT_EQ(rgb.size(), frameBytes * 18);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(m.frameSha256[i], capture::sha256Hex(rgb.data() + i * frameBytes, frameBytes)) << i;

    // The comparison above covered the encoder's output; this one has verify check three of the 18
    // frames from the manifest.
    const ProgramRun verify = capture({"verify", path, "--frames", "3", "--seed", "5"});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
    EXPECT_NE(verify.output.find("all 3 frames match"), std::string::npos) << verify.output;
}

} // namespace

namespace {

// 254 bytes fit a file name, but not with ".manifest.json" for ".png": the
// run is refused before anything is drawn, rather than leaving a capture
// without its manifest.
TEST_F(CaptureVerify, ALongNameGetsItsManifestUnderANameThatFits)
{
    // 254 bytes: legal, but NAME.manifest.json would not be; NAME is cut.
    const std::string name = std::string(250, 'n') + ".png";
    // Run with the scratch directory as its working directory, so the bare name lands there.
    const ProgramRun run =
        runProgram({kProgram, "frame", "--at", "1", "--size", "64x36", "--out", name, "--data", kData}, dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    // 241 + 14 for ".manifest.json" is 255 bytes, the usual limit for a file name, so nine of the
    // 250 letters are cut.
    const std::string manifest = std::string(241, 'n') + ".manifest.json";
    std::vector<std::string> got = listDirectory(dir);
    // Sorted so that the listing's order does not matter; the manifest comes first because '.'
    // sorts before 'n'.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{manifest, name}));
    const ProgramRun verify = runProgram({kProgram, "verify", manifest, "--frames", "1", "--data", kData}, dir);
    EXPECT_EQ(verify.status, 0) << verify.errors;
}

} // namespace
