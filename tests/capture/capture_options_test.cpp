// The capture tool's command line: what good ones fill in, that help wins,
// what bad ones are refused with, and the usage text.
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace capture;

namespace {

using Args = std::vector<std::string>;

// The arguments start at the command: the program's own name is not among them.
ParseResult parse(const Args& args)
{
    return parseArguments(args);
}

} // namespace

TEST(CaptureOptions, GoodCommandLinesFillTheRecord)
{
    ParseResult r = parse({"frame", "--at", "63.5", "--out", "a.png"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Frame);
    EXPECT_DOUBLE_EQ(r.options.atSeconds, 63.5);
    EXPECT_EQ(r.options.out, "a.png");
    // From here on, what a command line that names only a time and an output gets: 1280x720 at 60
    // fps, aspect index 2 (16:9), and an empty data path.
    EXPECT_EQ(r.options.width, 1280);
    EXPECT_EQ(r.options.height, 720);
    EXPECT_EQ(r.options.fps, 60);
    EXPECT_EQ(r.options.aspectIndex, 2);
    EXPECT_FALSE(r.options.lowRes);
    EXPECT_FALSE(r.options.debug);
    EXPECT_TRUE(r.options.dataPath.empty());

    // --name=value, and an aspect taken from the size when none is given.
    r = parse({"sheet", "--out=Sheet.PNG", "--size=320x240", "--debug"});
    // The extension is accepted in capitals. 320x240 is 4:3, which is index 0.
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Sheet);
    EXPECT_EQ(r.options.width, 320);
    EXPECT_EQ(r.options.height, 240);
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
    // No size was given, so it is the default 1280x720, which alone would give index 2. The aspect
    // named on the command line goes before the one taken from the size.
    EXPECT_EQ(r.options.aspectIndex, 1);
    EXPECT_EQ(r.options.dataPath, "content dir");

    r = parse({"video", "--out", "clip.MKV"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.container, Container::Mkv);
    // Without --to the end stays unset instead of being filled in with the show's length.
    EXPECT_FALSE(r.options.toSeconds.has_value());

    r = parse({"frames", "--out", "dir", "--to", "3"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Frames);
}

TEST(CaptureOptions, HelpWinsAnywhere)
{
    EXPECT_EQ(parse({"--help"}).kind, ParseResult::Kind::Help);
    // The same line without -h would be refused, for --bogus and for the missing --out. Help is
    // found even after such mistakes.
    EXPECT_EQ(parse({"video", "--bogus", "-h"}).kind, ParseResult::Kind::Help);
}

TEST(CaptureOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Numbers are read more strictly than strtod would: nan, inf and 0x10 are refused. Times must
    // lie within the show, so 137.6 and 140 are too late, and a range must end after it starts, so
    // 5 to 5 is refused as well as 5 to 4. An empty value, as in --out=, is no value, a switch
    // such as --low-res takes none, and an option that belongs to another command is an error and
    // not ignored. A video also needs even sizes, which 321 is not.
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
        // The brackets keep empty arguments and spaces visible in a failure message.
        std::string joined;
        for (const std::string& a : args)
            joined += "[" + a + "] ";
        const ParseResult r = parse(args);
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << joined;
        EXPECT_FALSE(r.error.empty()) << joined;
    }
}

TEST(CaptureOptions, UsageNamesEveryCommandAndOption)
{
    const std::string usage = usageText();
    // This list is kept by hand, so a new option has to be added here as well as to the usage
    // text. The size names and --lossless are looked for in the size preset test below.
    for (const char* word : {"frame", "sheet", "video", "frames", "--at", "--out", "--fps", "--from", "--to", "--size",
                             "--low-res", "--aspect", "--data", "--debug", "--replace", "--help"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(CaptureOptions, ReplaceIsForFramesOnly)
{
    const ParseResult frames = parseArguments({"frames", "--out", "dir", "--replace"});
    ASSERT_EQ(frames.kind, ParseResult::Kind::Run) << frames.error;
    EXPECT_TRUE(frames.options.replaceFrames);
    // Replacing has to be asked for; without the switch it stays off.
    EXPECT_FALSE(parseArguments({"frames", "--out", "dir"}).options.replaceFrames);
    for (const char* command : {"frame", "sheet", "video"}) {
        const ParseResult r = parseArguments({command, "--out", "a.png", "--at", "1", "--replace"});
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << command;
    }
    // A switch takes no value, not even one that agrees with it.
    EXPECT_EQ(parseArguments({"frames", "--out", "dir", "--replace=yes"}).kind, ParseResult::Kind::Error);
}

TEST(CaptureOptions, FpsTakesAWholeNumberOrAnExactRatio)
{
    struct Case {
        const char* text;
        int num; // 0: refused
        int den;
        int rounded;
    };
    // The rate must lie between 1 and 240 frames a second, both included, and the limits apply to
    // the ratio's value: 241000/1000 is 241 and is refused, as is 1/2. A ratio is stored in lowest
    // terms, so 120/2 becomes 60/1. The last column is the rate to the nearest whole number:
    // 24000/1001 is about 23.98 and gives 24.
    const Case cases[] = {
        {"60", 60, 1, 60},
        {"24", 24, 1, 24},
        {"30000/1001", 30000, 1001, 30},
        {"60000/1001", 60000, 1001, 60},
        {"24000/1001", 24000, 1001, 24},
        {"120/2", 60, 1, 60}, // reduced
        {"25/1", 25, 1, 25},
        {"240", 240, 1, 240},
        {"1/1", 1, 1, 1},
        {"59.94", 0, 0, 0}, // a decimal is not exact: say 60000/1001
        {"0/1", 0, 0, 0},
        {"1/0", 0, 0, 0},
        {"1/2", 0, 0, 0}, // under one frame a second
        {"241", 0, 0, 0},
        {"241000/1000", 0, 0, 0},
        {"-30000/1001", 0, 0, 0},
        {"30000/", 0, 0, 0},
        {"/1001", 0, 0, 0},
        {"30000/1001/2", 0, 0, 0},
        {"30000 / 1001", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse({"video", "--out", "v.mkv", "--fps", c.text});
        if (c.num == 0) {
            EXPECT_EQ(r.kind, ParseResult::Kind::Error) << c.text;
            // A refused line has no rate to compare.
            continue;
        }
        ASSERT_EQ(r.kind, ParseResult::Kind::Run) << c.text << ": " << r.error;
        EXPECT_EQ(r.options.rate.num, c.num) << c.text;
        EXPECT_EQ(r.options.rate.den, c.den) << c.text;
        EXPECT_EQ(r.options.fps, c.rounded) << c.text;
    }
    // Every command that steps the show takes a ratio, but the flash check
    // counts flashes in whole frames a second.
    for (const Args& args : {Args{"frame", "--at", "1", "--out", "a.png"}, Args{"sheet", "--out", "s.png"},
                             Args{"frames", "--out", "dir"}}) {
        // A copy, because the list's own elements are const.
        Args withRate = args;
        withRate.insert(withRate.end(), {"--fps", "30000/1001"});
        const ParseResult r = parse(withRate);
        ASSERT_EQ(r.kind, ParseResult::Kind::Run) << args[0] << ": " << r.error;
        EXPECT_EQ(r.options.rate, FrameRate(30000, 1001));
    }
    EXPECT_EQ(parse({"flashes", "--fps", "30000/1001"}).kind, ParseResult::Kind::Error);
    // What counts is the value and not how it is written: 60/1 is a whole number, so the flash
    // check takes it. This command also runs without --out.
    EXPECT_EQ(parse({"flashes", "--fps", "60/1"}).kind, ParseResult::Kind::Run);
}

TEST(CaptureOptions, SizePresetsAreTheUploadSizes)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"4k", 3840, 2160}, {"4K", 3840, 2160}, {"1440p", 2560, 1440}, {"1080p", 1920, 1080}, {"720P", 1280, 720},
    };
    // The names are read without regard to case, as 4K and 720P show. No aspect is given, so index
    // 2 comes from the size the name stands for.
    for (const Case& c : cases) {
        const ParseResult r = parse({"video", "--out", "v.mp4", "--size", c.name});
        ASSERT_EQ(r.kind, ParseResult::Kind::Run) << c.name << ": " << r.error;
        EXPECT_EQ(r.options.width, c.width) << c.name;
        EXPECT_EQ(r.options.height, c.height) << c.name;
        EXPECT_EQ(r.options.aspectIndex, 2) << c.name; // 16:9
    }
    // A name has to match in full: 1080 lacks its p, and the space after 4k is not trimmed away.
    for (const char* name : {"8k", "480p", "1080", "p", "4k "})
        EXPECT_EQ(parse({"video", "--out", "v.mp4", "--size", name}).kind, ParseResult::Kind::Error) << name;
    const std::string usage = usageText();
    for (const char* name : {"4k", "1440p", "1080p", "720p", "--lossless", "30000/1001"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(CaptureOptions, LosslessIsForMatroskaVideosOnly)
{
    const ParseResult mkv = parse({"video", "--out", "v.mkv", "--lossless"});
    ASSERT_EQ(mkv.kind, ParseResult::Kind::Run) << mkv.error;
    EXPECT_TRUE(mkv.options.lossless);
    // Choosing mkv does not turn lossless on by itself.
    EXPECT_FALSE(parse({"video", "--out", "v.mkv"}).options.lossless);
    // The first two fail on the container, the third because the switch takes no value, and the
    // last two because their commands make no video.
    for (const Args& args :
         {Args{"video", "--out", "v.mp4", "--lossless"}, Args{"video", "--out", "v.webm", "--lossless"},
          Args{"video", "--out", "v.mkv", "--lossless=1"}, Args{"frames", "--out", "dir", "--lossless"},
          Args{"frame", "--at", "1", "--out", "a.png", "--lossless"}}) {
        const ParseResult r = parse(args);
        // args[2] is the output name, or the time in the frame case. Any list added here needs at
        // least three entries for this message.
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << args[0] << " " << args[2];
        EXPECT_FALSE(r.error.empty());
    }
}
