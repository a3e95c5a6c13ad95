// m3917-capture's videos as an archive keeps them, run on the build's
// data.pak under Xvfb: the same capture twice is the same bytes in every
// container, a lossless video holds exactly the frames `frames` writes, and
// a ratio frame rate gives its frame count with the sound trimmed to match.
#include "run_program.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

// Both paths are compiled in by the build; the tools below are looked for at fixed places, not on
// the PATH.
const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;
const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

// Copies the archive's song1.ogg to `path`, so ffprobe can read the rate it
// was packed at (the sanitizer tree reuses the plain tree's archive and has
// no song of its own to look at).
bool extractSong(const std::string& archive, const std::string& path)
{
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
    if (zip == nullptr)
        return false;
    zip_stat_t st;
    // `st` is filled only when zip_stat succeeds, so its size is read below only when the member
    // was opened.
    zip_file_t* member = zip_stat(zip, "song1.ogg", 0, &st) == 0 ? zip_fopen(zip, "song1.ogg", 0) : nullptr;
    std::string bytes(member != nullptr ? st.size : 0, '\0');
    // The whole member has to arrive in one read; a short count or the -1 of a failure both count
    // as not read.
    const bool read =
        member != nullptr && zip_fread(member, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
    if (member != nullptr)
        zip_fclose(member);
    // Closed before the result is looked at, so a failed read releases the archive too.
    zip_close(zip);
    if (!read)
        return false;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a failing fclose means the copy
    // cannot be relied on even if fwrite took everything.
    if (out != nullptr && std::fclose(out) != 0)
        return false;
    return written;
}

// True for anything stat can reach, a directory included; it does not tell whether a program can
// be run.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Gives each test its own `dir` and the call that runs the program. A skip or a failed assertion
// in SetUp keeps the test body from running, so the bodies can count on the display, the archive
// and both tools.
class CaptureArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        if (!fileExists(kFfmpeg) || !fileExists(kFfprobe))
            GTEST_SKIP() << "needs ffmpeg and ffprobe";
        dir = makeScratchDirectory("archive-run");
        ASSERT_FALSE(dir.empty());
    }

    // `args` starts with the subcommand, such as "video". The program goes in front and the
    // archive at the end; the list is a copy, so the caller's stays as it was. The exit status is
    // left for the test to check.
    ProgramRun capture(std::vector<std::string> args)
    {
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    std::string dir;
};

// One value of `ffprobe -show_entries` for the first stream of `kind`.
std::string probe(const std::string& file, const std::string& kind, const std::string& entry,
                  const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {kFfprobe, "-v", "error", "-select_streams", kind + ":0"};
    // `extra` carries options a value depends on: nb_read_frames is only counted when
    // -count_frames is given.
    args.insert(args.end(), extra.begin(), extra.end());
    // nw=1 and nk=1 drop the section wrapper and the key, leaving the bare value; "file:" makes
    // the tool take the rest as a plain path.
    args.insert(args.end(), {"-show_entries", "stream=" + entry, "-of", "default=nw=1:nk=1", "file:" + file});
    const ProgramRun run = runProgram(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string value = run.output;
    // The line end goes, so callers can compare the value with a plain string.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// The file's first stream of `kind` decoded to raw bytes in `format`.
std::string decode(const std::string& file, const std::string& map, const std::vector<std::string>& format)
{
    // The stream letter from `map` goes into the name: "0:v:0" on l.mkv writes l.mkv.v.raw, so
    // sound and picture of one file do not overwrite each other. `map` must have that form.
    const std::string raw = file + "." + map.substr(2, 1) + ".raw";
    std::vector<std::string> args = {kFfmpeg, "-v", "error", "-y", "-i", "file:" + file, "-map", map};
    // Placed after the input and before the output, where ffmpeg applies options to the output.
    args.insert(args.end(), format.begin(), format.end());
    args.push_back("file:" + raw);
    const ProgramRun run = runProgram(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    return readFile(raw);
}

} // namespace

TEST_F(CaptureArchive, TheSameCaptureTwiceIsTheSameBytesInEveryContainer)
{
    struct Case {
        const char* name;
        bool lossless;
    };
    const Case cases[] = {{"v.mp4", false}, {"v.mkv", false}, {"v.webm", false}, {"lossless.mkv", true}};
    for (const Case& c : cases) {
        std::string first;
        for (int run = 0; run < 2; ++run) {
            // The run number goes in front so both files exist side by side and the extension
            // stays last; no other argument names the container.
            const std::string out = dir + "/" + std::to_string(run) + "-" + c.name;
            std::vector<std::string> args = {"video", "--fps",  "30",    "--from", "14", "--to",
                                             "14.3",  "--size", "96x54", "--out",  out};
            if (c.lossless)
                args.push_back("--lossless");
            const ProgramRun r = capture(args);
            ASSERT_EQ(r.status, 0) << c.name << ": " << r.errors;
            const std::string bytes = readFile(out);
            ASSERT_FALSE(bytes.empty()) << c.name;
            if (run == 0) {
                first = bytes;
                continue;
            }
            // Stops the test on unequal lengths, as the loop below indexes `first` by the length
            // of `bytes`.
            ASSERT_EQ(bytes.size(), first.size()) << c.name;
            // Counted instead of comparing the strings directly, so a failure prints one number
            // and not two binary files.
            std::size_t differing = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                differing += bytes[i] != first[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << c.name << ": the two runs differ in " << differing << " bytes";
        }
    }
}

TEST_F(CaptureArchive, ALosslessVideoHoldsExactlyTheFramesOfFrames)
{
    const int w = 96;
    const int h = 54;
    // Shared by both captures, so they are asked for the same moments at the same size.
    const std::vector<std::string> range = {"--fps", "30", "--from", "14", "--to", "14.3", "--size", "96x54"};
    std::vector<std::string> frames = {"frames", "--out", dir + "/png"};
    frames.insert(frames.end(), range.begin(), range.end());
    const ProgramRun pngs = capture(frames);
    ASSERT_EQ(pngs.status, 0) << pngs.errors;
    std::vector<std::string> video = {"video", "--lossless", "--out", dir + "/l.mkv"};
    video.insert(video.end(), range.begin(), range.end());
    const ProgramRun run = capture(video);
    ASSERT_EQ(run.status, 0) << run.errors;

    EXPECT_EQ(probe(dir + "/l.mkv", "v", "codec_name"), "ffv1");
    EXPECT_EQ(probe(dir + "/l.mkv", "a", "codec_name"), "flac");
    // Raw rgb24 is frame after frame with no headers or padding, the same layout stbi_load gives
    // for three channels.
    const std::string rgb = decode(dir + "/l.mkv", "0:v:0", {"-f", "rawvideo", "-pix_fmt", "rgb24"});
    const std::size_t frameBytes = static_cast<std::size_t>(w) * h * 3;
    std::vector<std::string> files = listDirectory(dir + "/png");
    // Frames stand at 14 + i / 30 s, i = 0 to 8; i = 9 would fall on 14.3, which is excluded. Nine
    // pictures and the manifest make ten.
    ASSERT_EQ(files.size(), 10u); // 14.0 to 14.3 s at 30 fps, and the manifest
    // Checked before it is removed, because the loop takes entry i of the list as frame i of the
    // video.
    ASSERT_EQ(files.back(), "manifest.json");
    files.pop_back();
    // 96 * 54 * 3 is 15552 bytes a frame, so nine frames are 139968. A missing or extra video
    // frame fails here, before the pictures are compared.
    ASSERT_EQ(rgb.size(), frameBytes * files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        int pw = 0;
        int ph = 0;
        int n = 0;
        // The last argument asks for three channels whatever the PNG stores, so the bytes line up
        // with rgb24.
        unsigned char* png = stbi_load((dir + "/png/" + files[i]).c_str(), &pw, &ph, &n, 3);
        ASSERT_NE(png, nullptr) << files[i];
        ASSERT_EQ(pw, w);
        ASSERT_EQ(ph, h);
        const bool same = rgb.compare(i * frameBytes, frameBytes, reinterpret_cast<const char*>(png), frameBytes) == 0;
        stbi_image_free(png);
        EXPECT_TRUE(same) << "frame " << i << " of the video differs from " << files[i];
    }
    // The song at its own rate, as the archive holds it.
    const std::string song = dir + "/song1.ogg";
    ASSERT_TRUE(extractSong(kData, song));
    EXPECT_EQ(probe(dir + "/l.mkv", "a", "sample_rate"), probe(song, "a", "sample_rate"));
}

TEST_F(CaptureArchive, ARatioRateGivesItsFramesAndTheSoundToTheSample)
{
    // 14 s to 15 s at 30000/1001: frames at 14 + i * 1.001 / 30 s below 15,
    // i = 0 to 29; they last 30 * 1001 / 30000 = 1.001 s.
    const std::string out = dir + "/ntsc.mkv";
    const ProgramRun run =
        capture({"video", "--fps", "30000/1001", "--from", "14", "--to", "15", "--size", "96x54", "--out", out});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The exact ratio, which a rate rounded to 29.97 would not give.
    EXPECT_EQ(probe(out, "v", "r_frame_rate"), "30000/1001");
    EXPECT_EQ(probe(out, "v", "nb_read_frames", {"-count_frames"}), "30");

    const int rate = std::atoi(probe(out, "a", "sample_rate").c_str());
    const int channels = std::atoi(probe(out, "a", "channels").c_str());
    // atoi gives 0 for text that is no number, so these two also catch an empty probe, and the
    // second keeps the division below from dividing by zero.
    ASSERT_GT(rate, 0);
    ASSERT_GT(channels, 0);
    const std::string pcm = decode(out, "0:a:0", {"-f", "s16le", "-acodec", "pcm_s16le"});
    // Two bytes a sample for each channel. At 44100 Hz in stereo, 1.001 s is 44144.1 samples, so
    // 44144 are expected, or 176576 bytes.
    const double samples = static_cast<double>(pcm.size()) / (2.0 * channels);
    // To the sample: the nearest whole sample to 1.001 s.
    EXPECT_LE(std::fabs(samples - 1.001 * rate), 0.5) << samples << " samples at " << rate << " Hz";
}
