// The capture tool's parts that need no window: the command line, frame
// times, the sheet's choice of frames, the sound, ffmpeg's argument vector,
// the sheet's geometry and the CPU picture work.
#include "demo/cue_tables.h"
#include "demo/main_effect.h"
#include "host/show_frame.h"
#include "tools/capture_options.h"
#include "tools/console.h"
#include "tools/frame_clock.h"
#include "tools/image_ops.h"
#include "tools/memory_watch.h"
#include "tools/png_frame_writer.h"
#include "tools/sheet_layout.h"
#include "tools/video_encoder.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace capture;

namespace {

using Args = std::vector<std::string>;

// Takes the words after the program's name: the command comes first, and an empty list counts as a
// bad command line.
ParseResult parse(const Args& args)
{
    return parseArguments(args);
}

// Each call makes a new empty directory, so a test that lists its files sees only what it wrote
// itself. The root comes from the environment if set, else /tmp. Its mkdir result is ignored
// because the directory usually exists already; only the last part of the path is created, so its
// parents must exist.
std::string scratchDir()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    std::string root = base != nullptr ? base : "/tmp";
    ::mkdir(root.c_str(), 0777);
    std::string pattern = root + "/logic-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
    // null-terminated copy and not the string's own constant text.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data());
}

} // namespace

// --- command line -------------------------------------------------------

TEST(CaptureOptions, GoodCommandLinesFillTheRecord)
{
    ParseResult r = parse({"frame", "--at", "63.5", "--out", "a.png"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Frame);
    EXPECT_DOUBLE_EQ(r.options.atSeconds, 63.5);
    EXPECT_EQ(r.options.out, "a.png");
    // From here on the record holds defaults, since the command line gave only a time and a name.
    // The aspect index follows from the default size: 1280x720 is 16:9, index 2.
    EXPECT_EQ(r.options.width, 1280);
    EXPECT_EQ(r.options.height, 720);
    EXPECT_EQ(r.options.fps, 60);
    EXPECT_EQ(r.options.aspectIndex, 2);
    EXPECT_FALSE(r.options.lowRes);
    EXPECT_FALSE(r.options.debug);
    EXPECT_TRUE(r.options.dataPath.empty());

    // --name=value, and an aspect taken from the size when none is given.
    r = parse({"sheet", "--out=Sheet.PNG", "--size=320x240", "--debug"});
    // The capitals in Sheet.PNG must pass too: the check of the ending ignores case, as clip.MKV
    // shows again for video below.
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Sheet);
    EXPECT_EQ(r.options.width, 320);
    EXPECT_EQ(r.options.height, 240);
    // 320 / 240 is 4:3, index 0. With 16:10 at 1 and 16:9 at 2, these numbers fix the order of the
    // aspect list.
    EXPECT_EQ(r.options.aspectIndex, 0);
    EXPECT_TRUE(r.options.debug);

    r = parse({"video", "--out", "v.webm", "--fps", "30", "--from", "1", "--to", "2.5", "--low-res", "--aspect",
               "16:10", "--data", "content dir"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Video);
    EXPECT_EQ(r.options.container, Container::Webm);
    EXPECT_EQ(r.options.fps, 30);
    EXPECT_DOUBLE_EQ(r.options.fromSeconds, 1.0);
    ASSERT_TRUE(r.options.toSeconds.has_value());
    EXPECT_DOUBLE_EQ(*r.options.toSeconds, 2.5);
    EXPECT_TRUE(r.options.lowRes);
    // A given --aspect beats the one derived from the size: the size here is still the default
    // 1280x720, which alone would give index 2.
    EXPECT_EQ(r.options.aspectIndex, 1);
    EXPECT_EQ(r.options.dataPath, "content dir");

    r = parse({"video", "--out", "clip.MKV"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.container, Container::Mkv);
    // No --to leaves the option empty instead of filling in the show's end, so framesInRange can
    // tell an open end from a given one.
    EXPECT_FALSE(r.options.toSeconds.has_value());

    // The frames command writes into a directory, so its --out needs no file ending.
    r = parse({"frames", "--out", "dir", "--to", "3"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Frames);
}

TEST(CaptureOptions, HelpWinsAnywhere)
{
    EXPECT_EQ(parse({"--help"}).kind, ParseResult::Kind::Help);
    // Both faults in this line, the unknown option and the missing --out, would be errors without
    // the -h. Help must therefore be looked for before any error is returned.
    EXPECT_EQ(parse({"video", "--bogus", "-h"}).kind, ParseResult::Kind::Help);
}

TEST(CaptureOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Each row should fail for one reason, so a new row must be valid in everything else. The
    // times nan, inf and 0x10 are here because strtod would accept them. 137.6 lies just past the
    // show's end, 321 is an odd video width, and 5 to 5 is an empty range. --low-res=1 gives a
    // value to a switch that takes none, and --out= gives an empty one.
    const std::vector<Args> bad = {
        {},
        {"render", "--out", "a.png"},
        {"frame", "--out", "a.png"},
        {"frame", "--at", "x", "--out", "a.png"},
        {"frame", "--at", "-1", "--out", "a.png"},
        {"frame", "--at", "137.6", "--out", "a.png"},
        {"frame", "--at", "nan", "--out", "a.png"},
        {"frame", "--at", "inf", "--out", "a.png"},
        {"frame", "--at", "0x10", "--out", "a.png"},
        {"frame", "--at", "1", "--out", "a.jpg"},
        {"frame", "--at", "1"},
        {"frame", "--at", "1", "--out="},
        {"frame", "--at"},
        {"frame", "--at", "1", "--out", "a.png", "extra"},
        {"frame", "--at", "1", "--out", "a.png", "--bogus"},
        {"frame", "--at", "1", "--out", "a.png", "--from", "2"},
        {"frame", "--at", "1", "--out", "a.png", "--size", "1280"},
        {"frame", "--at", "1", "--out", "a.png", "--size", "10x10"},
        {"frame", "--at", "1", "--out", "a.png", "--size", "1280x-720"},
        {"frame", "--at", "1", "--out", "a.png", "--size", "99999x720"},
        {"frame", "--at", "1", "--out", "a.png", "--aspect", "5:4"},
        {"frame", "--at", "1", "--out", "a.png", "--low-res=1"},
        {"frame", "--at", "1", "--out", "a.png", "--data", ""},
        {"sheet"},
        {"sheet", "--out", "s.png", "--at", "3"},
        {"sheet", "--out", "s.png", "--to", "3"},
        {"video", "--out", "v.avi"},
        {"video", "--out", "v.mp4", "--size", "321x180"},
        {"video", "--out", "v.mp4", "--from", "5", "--to", "5"},
        {"video", "--out", "v.mp4", "--from", "5", "--to", "4"},
        {"video", "--out", "v.mp4", "--from", "140"},
        {"video", "--out", "v.mp4", "--fps", "0"},
        {"video", "--out", "v.mp4", "--fps", "2.5"},
        {"video", "--out", "v.mp4", "--fps", "1000"},
        {"video", "--out", "v.mp4", "--at", "3"},
    };
    for (const Args& args : bad) {
        std::string joined;
        // The brackets keep an empty argument visible in a failure message: the row with an empty
        // --data ends in "[--data] [] ".
        for (const std::string& a : args)
            joined += "[" + a + "] ";
        const ParseResult r = parse(args);
        // EXPECT and not ASSERT, so one accepted row does not hide the rows after it.
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << joined;
        EXPECT_FALSE(r.error.empty()) << joined;
    }
}

TEST(CaptureOptions, UsageNamesEveryCommandAndOption)
{
    // This list is kept by hand: an option added to the parser is covered here only once its name
    // is added too.
    const std::string usage = usageText();
    for (const char* word : {"frame", "sheet", "video", "frames", "--at", "--out", "--fps", "--from", "--to",
                             "--size", "--low-res", "--aspect", "--data", "--debug", "--help"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// --- frame times --------------------------------------------------------

TEST(FrameClock, AStartOnTheGridGivesTheSameTimesAsARangeFromZero)
{
    // The pre-roll promise rests on this: frame N reached from 0 and frame N
    // started at directly get bit for bit the same music time.
    for (int fps : {4, 24, 25, 30, 60}) {
        // The reference clock: with start 0, frame n is simply n steps from zero. Every direct
        // start below is compared with it.
        const FrameClock fromZero = frameClockFor(0.0, fps);
        for (int n : {1, 7, 150, 3810, 8249}) {
            // The start goes through a rounded division, as a typed time would: 7 / 30 has no
            // exact double. The clock must still find the whole frame 7 from it. Frames past 137.5
            // s are skipped, such as 8249 at 30 fps, which would be 275 s.
            const double seconds = static_cast<double>(n) / fps;
            if (seconds > 137.5)
                continue;
            const FrameClock direct = frameClockFor(seconds, fps);
            EXPECT_EQ(direct.firstIndex, n) << fps << " " << n;
            // On the grid the walk towards the first frame begins at frame 0, time 0, and so
            // passes the same times as a capture from the start.
            EXPECT_EQ(direct.stepStart, 0);
            // The comparison is exact on purpose. A clock that added steps to the start time could
            // differ in the last bits and would fail here.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(direct.ms(direct.firstIndex + i), fromZero.ms(n + i)) << fps << " " << n;
        }
    }
    const FrameClock c = frameClockFor(63.5, 60);
    // 3810 frames * 1000 / 60 is exactly 63500 ms, so neither the double nor the whole-number
    // position needs a tolerance.
    EXPECT_EQ(c.ms(c.firstIndex), 63500.0);
    EXPECT_EQ(c.position(c.firstIndex), 63500);
    EXPECT_FLOAT_EQ(c.frameSeconds(), 1.0f / 60.0f);
}

// Off the grid the start itself becomes frame 0 and the frames before it get negative numbers. For
// 1.005 s at 60 fps a step is 16.67 ms; 60 steps back give 5 ms and a 61st would give -11.67 ms,
// so stepStart is -60.
TEST(FrameClock, AStartOffTheGridIsSteppedBackToZeroInWholeFrames)
{
    for (double start : {0.01, 1.005, 63.51, 100.0 / 3.0 + 0.001}) {
        const FrameClock c = frameClockFor(start, 60);
        EXPECT_EQ(c.firstIndex, 0);
        EXPECT_DOUBLE_EQ(c.ms(0), start * 1000.0);
        // These two lines pin stepStart from both sides: it is the earliest frame whose time is
        // not negative.
        EXPECT_GE(c.ms(c.stepStart), 0.0) << start;
        EXPECT_LT(c.ms(c.stepStart - 1), 0.0) << start;
        EXPECT_NEAR(c.ms(1) - c.ms(0), 1000.0 / 60.0, 1e-9);
    }
}

TEST(FrameClock, ARangeHoldsItsFramesAndStopsWithTheShow)
{
    // The end is exclusive: 0 to 5 s at 60 fps holds frames 0 to 299, and the frame at 5 s itself
    // is left out.
    EXPECT_EQ(framesInRange(frameClockFor(0.0, 60), 5.0, kShowEndMs), 300);
    EXPECT_EQ(framesInRange(frameClockFor(14.0, 30), 14.5, kShowEndMs), 15);
    // At 4 fps the frames are 250 ms apart, so a range of 100 ms holds just the one it starts on.
    EXPECT_EQ(framesInRange(frameClockFor(1.0, 4), 1.1, kShowEndMs), 1);

    // Without an end, the last frame is the first past the show's end, as
    // the live loop draws it; an end beyond the show changes nothing.
    for (int fps : {24, 60}) {
        const FrameClock c = frameClockFor(130.0, fps);
        const std::int64_t n = framesInRange(c, std::nullopt, kShowEndMs);
        // The last frame lies past the end and the one before it does not, so exactly one frame is
        // drawn beyond the show.
        EXPECT_GT(c.position(c.firstIndex + n - 1), kShowEndMs);
        EXPECT_LE(c.position(c.firstIndex + n - 2), kShowEndMs);
        EXPECT_EQ(framesInRange(c, 200.0, kShowEndMs), n);
    }
    // The frame at 137500 ms is still within the show. The next, about 17 ms later, is the first
    // past it, which makes two.
    EXPECT_EQ(framesInRange(frameClockFor(137.5, 60), std::nullopt, kShowEndMs), 2);
}

// --- the contact sheet's frames -----------------------------------------

TEST(SheetPlan, EveryStateTheShowReachesGetsAFrameWhereItShows)
{
    const MainEffect effect;
    const PulseTrack& track = effect.sceneTrack;
    for (int fps : {30, 60}) {
        const FrameClock clock = frameClockFor(0.0, fps);
        // The last two arguments are limits in milliseconds, checked below: a shot comes at least
        // 5 ms after its state's start and not before 1000 ms, when the fade-in is over.
        const std::vector<SheetShot> shots = planSheet(track, clock, kShowEndMs, 5, 1000);

        // States whose pulse starts after the show's end are never reached;
        // all the others are, each once, in order.
        std::vector<std::int32_t> expected;
        // A state's number is its index in the cue table, so the expected list is the indices
        // whose start is not after the show's end. Comparing whole lists catches a missing,
        // doubled or misplaced state at once.
        for (std::size_t i = 0; i < demo::kSceneCues.size(); ++i)
            if (demo::kSceneCues[i].start <= kShowEndMs)
                expected.push_back(static_cast<std::int32_t>(i));
        std::vector<std::int32_t> got;
        for (const SheetShot& s : shots)
            got.push_back(s.state);
        EXPECT_EQ(got, expected) << fps;

        for (const SheetShot& s : shots) {
            // Walking the frames as the show does lands on that state there.
            PulseTrack walk = track;
            // The track keeps its active state between calls, so it is stepped through every frame
            // from stepStart on, and on a copy, which leaves the original at its beginning for the
            // next shot.
            for (std::int64_t i = clock.stepStart; i <= s.frameIndex; ++i)
                walk.evaluate(clock.position(i));
            EXPECT_EQ(walk.activeIndex(), s.state) << fps;
            EXPECT_EQ(clock.position(s.frameIndex), s.position);
            EXPECT_GE(s.position, 1000) << "state " << s.state << " is shot during the fade-in";
            // State 0 counts from time 0, whatever start its cue has.
            const std::int32_t start = s.state == 0 ? 0 : demo::kSceneCues[static_cast<std::size_t>(s.state)].start;
            EXPECT_GE(s.position, start + 5) << "state " << s.state;
            // ...and it is the first such frame: the one before is too early
            // or shows another state.
            PulseTrack before = track;
            // The same walk, stopped one frame short of the shot.
            for (std::int64_t i = clock.stepStart; i < s.frameIndex; ++i)
                before.evaluate(clock.position(i));
            const std::int32_t p = clock.position(s.frameIndex - 1);
            // One of three reasons must rule out the frame before. If state 0 is shot at frame 60
            // at 60 fps, 1000 ms, then frame 59 at about 983 ms is ruled out by the fade-in limit.
            // The 1000 ms limit also means a shot is not frame 0, so there is a frame before it.
            EXPECT_TRUE(before.activeIndex() != s.state || p < start + 5 || p < 1000) << "state " << s.state;
        }
    }
}

TEST(SheetLayout, CellsAndLabelsTileTheSheetWithoutOverlapping)
{
    // 47 cells in 8 columns need 6 rows, the last with 7 cells. A frame 1280 wide shrunk to 320 is
    // a quarter of its size, so 720 becomes 180.
    const SheetLayout s = layoutSheet(47, 1280, 720, 320, 8);
    EXPECT_EQ(s.columns, 8);
    EXPECT_EQ(s.rows, 6);
    EXPECT_EQ(s.cellWidth, 320);
    EXPECT_EQ(s.cellHeight, 180);
    for (int i = 0; i < s.count; ++i) {
        const Rect c = s.cell(i);
        const Rect l = s.label(i, 1);
        EXPECT_GE(c.x, 0);
        EXPECT_LE(c.x + c.width, s.width);
        EXPECT_LE(l.y + l.height, s.height);
        EXPECT_GE(c.y, s.title().y + s.title().height);
        // The last cell of a row is left out, since cell i + 1 then starts the next row at the
        // left. The strict comparison asks for a gap between neighbours.
        if (i + 1 < s.count && (i + 1) % s.columns != 0) {
            EXPECT_LT(c.x + c.width, s.cell(i + 1).x);
            EXPECT_LT(l.x + l.width, s.label(i + 1, 1).x);
        }
        // Some cells have nothing below them even outside the last row: for cell 39, 39 + 8 is 47,
        // one past the last index.
        if (i + s.columns < s.count) {
            EXPECT_LT(l.y + l.height, s.cell(i + s.columns).y);
        }
    }
    // A small frame is not blown up; few states make a short row.
    const SheetLayout small = layoutSheet(3, 200, 100, 320, 8);
    EXPECT_EQ(small.columns, 3);
    EXPECT_EQ(small.cellWidth, 200);
    EXPECT_EQ(small.cellHeight, 100);
    // Tiny frames still leave room for a label under each.
    const SheetLayout tiny = layoutSheet(10, 64, 36, 320, 8);
    EXPECT_EQ(tiny.cellWidth, 64);
    // A 64 pixel cell is narrower than its text, so the label's width must come from the text and
    // the distance between columns must grow with it. The next line checks that the wider label
    // still ends before the second cell.
    EXPECT_GE(tiny.label(0, 0).width, textWidth("state 46  raymarch8", tiny.textScale));
    EXPECT_LT(tiny.label(0, 0).x + tiny.label(0, 0).width, tiny.cell(1).x);
}

// --- the sound ----------------------------------------------------------

TEST(VideoSound, TheSpanFollowsTheFramesToTheSample)
{
    std::int64_t first = 0;
    std::int64_t count = 0;
    // 14 s * 44100 is 617400, and 15 frames at 30 fps last half a second, 22050 samples. Both
    // count samples per channel, so a stereo pair is one.
    audioSpan(14.0, 15, 30, 44100, first, count);
    EXPECT_EQ(first, 617400);
    EXPECT_EQ(count, 22050);
    audioSpan(0.0, 300, 60, 48000, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 240000);
}

TEST(VideoSound, TheWavHoldsExactlyTheRangeAndSilencePastTheSong)
{
    // Three stereo frames: (1, -1), (2, -2), (3, -3).
    const std::vector<std::int16_t> song = {1, -1, 2, -2, 3, -3};
    // Starts at frame 1 and asks for 4 where the song has only 2 left. The file must still be full
    // length, or the sound would end before the picture; the missing two frames become zeros.
    const std::vector<std::uint8_t> wav = wavBytes(song, 2, 44100, 1, 4);
    // A 44 byte header, then 4 frames of 2 channels with 2 bytes each: 60 bytes.
    ASSERT_EQ(wav.size(), 44u + 4 * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // WAV numbers are little-endian, so they are put together byte by byte, which gives the same
    // result on any machine.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24);
    };
    // The cast brings the sign back: -2 is stored as FE FF, which reads as 65534 before it.
    auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8); };
    // The RIFF size leaves out its own 8 leading bytes: 60 - 8 is 52.
    EXPECT_EQ(u32(4), 36u + 16u);
    EXPECT_EQ(u32(24), 44100u);        // sample rate
    EXPECT_EQ(u32(28), 44100u * 4u);   // bytes a second
    EXPECT_EQ(u32(40), 16u);           // data bytes
    const std::vector<std::int16_t> samples = {s16(44), s16(46), s16(48), s16(50), s16(52), s16(54), s16(56), s16(58)};
    EXPECT_EQ(samples, (std::vector<std::int16_t>{2, -2, 3, -3, 0, 0, 0, 0}));
}

// --- ffmpeg -------------------------------------------------------------

TEST(VideoEncoder, TheOutputNameIsOneFileArgumentWhateverItLooksLike)
{
    // Names that ffmpeg or a shell would read as something else: quotes and a command, an option,
    // a network address and standard output. The "file:" prefix makes ffmpeg treat each as a local
    // file, and an argument vector needs no quoting, so the name must arrive unchanged.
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
        // ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back(), "file:" + name);
        // The name may stand in one argument only. The input's "pipe:0" does not count as a
        // mention of "pipe:1".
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
        // A name without an ending, so codecs and format can come only from the job's container.
        job.outputPath = "out";
        const std::vector<std::string> a = ffmpegArguments(job);
        // Returns what follows the first match, or an empty string if the flag is missing. ffmpeg
        // applies options to the next file named, so the first -pix_fmt belongs to the input, even
        // if the output has one of its own later.
        auto after = [&](const std::string& flag, std::size_t from = 0) -> std::string {
            for (std::size_t i = from; i + 1 < a.size(); ++i)
                if (a[i] == flag)
                    return a[i + 1];
            return {};
        };
        EXPECT_EQ(a[0], "ffmpeg");
        EXPECT_EQ(after("-c:v"), c.video);
        EXPECT_EQ(after("-c:a"), c.audio);
        EXPECT_EQ(after("-pix_fmt"), "rgba");   // the input frames
        EXPECT_EQ(after("-video_size"), "320x180");
        EXPECT_EQ(after("-framerate"), "30");
        EXPECT_EQ(after("-i"), "pipe:0");
        // The format is named, never guessed from the output's name.
        std::string format;
        // Here the last -f counts, not the first: the one before the input describes the raw
        // frames, the one before the output names the container.
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == "-f")
                format = a[i + 1];
        EXPECT_EQ(format, c.format);
    }
}

TEST(VideoEncoder, PathLookupFindsOnlyExecutableFiles)
{
    const std::string dir = scratchDir();
    const std::string tool = dir + "/fake-tool";
    std::string error;
    // The test relies on the file being created without the execute permission; it is granted
    // further down.
    ASSERT_TRUE(writeFileAtomically(tool, {'#', '!'}, error)) << error;
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved = old != nullptr ? old : "";
    // The directory that does not exist stands first, so the search has to go on past it to find
    // the tool.
    setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
    EXPECT_EQ(findOnPath("fake-tool"), "") << "not executable yet";
    chmod(tool.c_str(), 0755);
    EXPECT_EQ(findOnPath("fake-tool"), tool);
    EXPECT_EQ(findOnPath("no-such-tool-anywhere"), "");
    // PATH belongs to the whole process, so it is put back for later tests. The checks above are
    // EXPECTs so that this line is reached even when one fails.
    setenv("PATH", saved.c_str(), 1);
}

// --- pictures -----------------------------------------------------------

TEST(Images, GlRowsAreFlippedAndAlphaDropped)
{
    // Two rows bottom-up: red at the bottom, blue on top.
    const std::uint8_t rgba[] = {255, 0, 0, 7, 0, 0, 255, 9};
    // The alphas 7 and 9 differ from every colour value, so one that slipped into the RGB bytes
    // would show.
    const Image image = imageFromBottomUpRgba(rgba, 1, 2);
    ASSERT_EQ(image.rgb.size(), 6u);
    EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0}));

    std::uint8_t flipped[8];
    flipRgbaRows(rgba, 1, 2, flipped);
    // The RGBA flip moves whole pixels: each alpha stays with its colour.
    EXPECT_EQ(std::vector<std::uint8_t>(flipped, flipped + 8), (std::vector<std::uint8_t>{0, 0, 255, 9, 255, 0, 0, 7}));
}

TEST(Images, ShrinkingAveragesEachFootprint)
{
    Image src(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.at(x, y)[0] = static_cast<std::uint8_t>(x < 2 ? 10 * (x + 2 * y) : 200);
    const Image out = shrink(src, 2, 1);
    // The 2 is half of the divisor and rounds to the nearest value: 62 / 4 gives 15.
    EXPECT_EQ(out.at(0, 0)[0], (0 + 10 + 20 + 30 + 2) / 4);
    EXPECT_EQ(out.at(1, 0)[0], 200);
}

TEST(Images, TextLandsInsideItsBox)
{
    Image image(200, 60);
    // drawText returns the width it used, which must agree with textWidth, since the sheet's
    // layout measures labels before they are drawn.
    const int w = drawText(image, 10, 20, "state 12", 2, 255, 255, 255);
    EXPECT_EQ(w, textWidth("state 12", 2));
    int lit = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[0] != 0) {
                ++lit;
                EXPECT_GE(x, 10);
                EXPECT_LT(x, 10 + w);
                EXPECT_GE(y, 20);
                EXPECT_LT(y, 20 + textLineHeight(2));
            }
    // Without this the test would pass for text that drew nothing, as the checks in the loop run
    // only for lit pixels.
    EXPECT_GT(lit, 50);
}

TEST(Images, PngFilesRoundTripAndRepeatByteForByte)
{
    const std::string dir = scratchDir();
    Image image(5, 3);
    // Values wrap after index 15, where 15 * 17 is 255, so the 45 bytes cover the range from 0 to
    // 255.
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = static_cast<std::uint8_t>(i * 17);
    std::string error;
    ASSERT_TRUE(writePng(dir + "/a.png", image, error)) << error;
    ASSERT_TRUE(writePng(dir + "/b.png", image, error)) << error;

    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load((dir + "/a.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // 5 * 3 pixels with 3 channels are 45 bytes. PNG is lossless, so they must match exactly.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 45), image.rgb);
    stbi_image_free(pixels);

    auto bytes = [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::string s;
        char buf[4096];
        std::size_t k;
        while (f != nullptr && (k = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, k);
        if (f != nullptr)
            std::fclose(f);
        return s;
    };
    // Equal bytes mean that nothing which changes between runs, such as the time or the file's
    // name, gets into the file.
    EXPECT_EQ(bytes(dir + "/a.png"), bytes(dir + "/b.png"));
}

TEST(Images, AFailedWriteLeavesTheOldFileAndNoLitter)
{
    const std::string dir = scratchDir();
    std::string error;
    // The directory "missing" does not exist, and the writer must report that, not create it.
    EXPECT_FALSE(writePng(dir + "/missing/a.png", Image(2, 2), error));
    EXPECT_FALSE(error.empty());

    // Over an existing file the old bytes stay until the new ones are whole;
    // afterwards only the target is there.
    ASSERT_TRUE(writeFileAtomically(dir + "/keep.png", {'o', 'l', 'd'}, error));
    ASSERT_TRUE(writePng(dir + "/keep.png", Image(2, 2), error)) << error;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // A temporary file left behind would appear as a second name, so this checks the clean-up as
    // well as the target.
    EXPECT_EQ(names, std::vector<std::string>{"keep.png"});
}

// --- progress -----------------------------------------------------------

TEST(Progress, TheBarTellsFramesSpeedAndTimeLeft)
{
    // 150 of 300 fills 10 of the 20 places. 150 frames in 10 s are 15 fps, a quarter of the 60 the
    // video plays at, and the 150 left need another 10 s.
    const std::string half = progressText(150, 300, 10.0, 60, 20);
    EXPECT_NE(half.find("[##########----------]"), std::string::npos) << half;
    EXPECT_NE(half.find("150/300 frames"), std::string::npos) << half;
    EXPECT_NE(half.find("15.0 fps"), std::string::npos) << half;
    EXPECT_NE(half.find("0.25x real time"), std::string::npos) << half;
    EXPECT_NE(half.find("left 0:10"), std::string::npos) << half;

    // With nothing done and no time passed there is no speed to work with, so the time left is
    // shown as dashes. The last argument replaces the word "frames".
    const std::string start = progressText(0, 47, 0.0, 0, 10, "states");
    EXPECT_NE(start.find("0/47 states"), std::string::npos) << start;
    EXPECT_NE(start.find("left --:--"), std::string::npos) << start;
}

// --- memory over the show -------------------------------------------------

TEST(MemoryChange, TheStretchRunsFromTheFirstSampleInsideToTheLastInside)
{
    const std::vector<MemorySample> samples = {
        {0.0, 100, 50},   {5.0, 180, 90},    {10.0, 200, 100}, {70.0, 205, 101},
        {130.0, 210, 99}, {135.0, 400, 300},
    };
    // Both bounds are inclusive: the samples at 10 and 130 s are the ends. Resident memory goes
    // from 200 to 210, up 5 percent, and the heap from 100 to 99, down 1. The large jumps at 5 and
    // 135 s lie outside and must not count.
    const MemoryChange c = memoryChange(samples, 10.0, 130.0);
    ASSERT_TRUE(c.found);
    EXPECT_DOUBLE_EQ(c.from.seconds, 10.0);
    EXPECT_DOUBLE_EQ(c.to.seconds, 130.0);
    EXPECT_DOUBLE_EQ(c.residentPercent, 5.0);
    EXPECT_DOUBLE_EQ(c.heapPercent, -1.0);

    // A capture that starts late is judged from its first sample on.
    const MemoryChange late = memoryChange({{20.1, 300, 10}, {60.0, 330, 10}, {140.0, 999, 99}}, 10.0, 130.0);
    ASSERT_TRUE(late.found);
    EXPECT_DOUBLE_EQ(late.from.seconds, 20.1);
    // The sample at 140 s is past the bound, so the stretch ends at 60 s: 300 to 330 is 10
    // percent.
    EXPECT_DOUBLE_EQ(late.to.seconds, 60.0);
    EXPECT_DOUBLE_EQ(late.residentPercent, 10.0);
}

TEST(MemoryChange, FewerThanTwoSamplesInsideTellNoChange)
{
    EXPECT_FALSE(memoryChange({}, 10.0, 130.0).found);
    // Of the three samples only the one at 12 s is inside, and a change needs two.
    EXPECT_FALSE(memoryChange({{5.0, 1, 1}, {12.0, 2, 2}, {131.0, 3, 3}}, 10.0, 130.0).found);
}

// --- PNG frames on worker threads ----------------------------------------

namespace {

// Lists a directory without its two dot entries; one that cannot be opened gives an empty list.
// The names are sorted because readdir promises no order and two directories are compared.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, which is why the caller checks for empty
// bytes before comparing: two unreadable files would otherwise look equal.
std::string fileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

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
    const std::string inlineDir = scratchDir();
    const std::string workerDir = scratchDir();
    {
        // With 0 workers, take() writes on the calling thread. This is the reference for the three
        // workers below.
        PngFrameWriter onCaller(inlineDir, width, height, 0);
        PngFrameWriter onWorkers(workerDir, width, height, 3);
        for (int n = 0; n < frames; ++n) {
            for (std::size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(n) * 7) % 251);
            ASSERT_TRUE(onCaller.take(n, rgba.data()));
            ASSERT_TRUE(onWorkers.take(n, rgba.data()));
            // A worker that still read this buffer after take() returned would write zeros, so the
            // comparison also proves that take() copies.
            std::fill(rgba.begin(), rgba.end(), 0);
        }
        EXPECT_TRUE(onCaller.finish());
        // finish() waits for the queued frames, so the count and the files are looked at only
        // after it.
        EXPECT_TRUE(onWorkers.finish());
        EXPECT_EQ(onWorkers.written(), frames);
    }
    const std::vector<std::string> names = filesIn(workerDir);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(frames)) << "no temporary files are left";
    EXPECT_EQ(names, filesIn(inlineDir));
    for (const std::string& name : names) {
        const std::string bytes = fileBytes(workerDir + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, fileBytes(inlineDir + "/" + name)) << name;
    }
    // And the picture is the frame, flipped top-down, alpha dropped.
    int w = 0, h = 0, channels = 0;
    const std::string last = fileBytes(workerDir + "/frame-000023.png");
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(last.data()),
                                                   static_cast<int>(last.size()), &w, &h, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    // The channel count is that of the file itself, not the 3 asked for, so it shows that no alpha
    // was stored.
    EXPECT_EQ(channels, 3);
    const std::size_t bottomLeft = static_cast<std::size_t>(height - 1) * width * 4;   // first texel of the top row in GL
    // The PNG's first pixel is the first of the last row in memory: 22 * 37 * 4 is byte 3256, and
    // (3256 * 31 + 161) mod 251 is 195.
    EXPECT_EQ(decoded[0], static_cast<std::uint8_t>((bottomLeft * 31 + 23 * 7) % 251));
    stbi_image_free(decoded);
}

// A worker's failure comes after the take() that queued the frame has returned, so it can be
// reported only by a later take() and by finish().
TEST(PngFrameWriter, AFailedWriteStopsTheRunWithItsReason)
{
    const int width = 8;
    const int height = 8;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 100);
    const std::string missing = scratchDir() + "/not-there";
    PngFrameWriter writer(missing, width, height, 2);
    bool refused = false;
    // The first failures are seen by the workers; a later take() is refused.
    for (int n = 0; n < 200 && !refused; ++n) {
        refused = !writer.take(n, rgba.data());
        // The pause gives the workers time to fail. The loop is bounded at 200 tries, so a writer
        // that does not report the failure fails the test instead of hanging it.
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.written(), 0);
    // The reason has to contain the path, so that a user can see which directory was meant.
    EXPECT_NE(writer.error().find("not-there"), std::string::npos) << writer.error();
}
