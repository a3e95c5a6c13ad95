// The capture tool's command line: what good ones fill in, that help wins,
// what bad ones are refused with, and the usage text.
#include "tools/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace capture;

namespace {

using Args = std::vector<std::string>;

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
    // From here on these are the defaults, as the command line gave only a time and an output:
    // 1280x720 at 60 fps, with aspect index 2, which is 16:9 and matches that size.
    EXPECT_EQ(r.options.width, 1280);
    EXPECT_EQ(r.options.height, 720);
    EXPECT_EQ(r.options.fps, 60);
    EXPECT_EQ(r.options.aspectIndex, 2);
    EXPECT_FALSE(r.options.lowRes);
    EXPECT_FALSE(r.options.debug);
    EXPECT_TRUE(r.options.dataPath.empty());

    // --name=value, and an aspect taken from the size when none is given.
    r = parse({"sheet", "--out=Sheet.PNG", "--size=320x240", "--debug"});
    // The upper-case extension in Sheet.PNG is accepted as well.
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Sheet);
    EXPECT_EQ(r.options.width, 320);
    EXPECT_EQ(r.options.height, 240);
    // 320x240 is 4:3, index 0. The aspect follows the given size and does not stay at the default
    // 2.
    EXPECT_EQ(r.options.aspectIndex, 0);
    EXPECT_TRUE(r.options.debug);

    // The size stays at its default 1280x720 while the aspect is given, so 16:10 (index 1) must
    // win over the 16:9 the size would suggest. The data path contains a space and has to remain
    // one argument.
    r = parse({"video", "--out", "v.webm", "--fps", "30", "--from", "1", "--to", "2.5", "--low-res", "--aspect",
               "16:10", "--data", "content dir"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Video);
    // No option names the container; it comes from the extension of the output file.
    EXPECT_EQ(r.options.container, Container::Webm);
    EXPECT_EQ(r.options.fps, 30);
    EXPECT_DOUBLE_EQ(r.options.fromSeconds, 1.0);
    // This has to hold before the value is dereferenced on the next line, so it is an ASSERT.
    ASSERT_TRUE(r.options.toSeconds.has_value());
    EXPECT_DOUBLE_EQ(*r.options.toSeconds, 2.5);
    EXPECT_TRUE(r.options.lowRes);
    EXPECT_EQ(r.options.aspectIndex, 1);
    EXPECT_EQ(r.options.dataPath, "content dir");

    // The extension is matched without regard to case, so .MKV selects Mkv.
    r = parse({"video", "--out", "clip.MKV"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.container, Container::Mkv);
    // Without --to the end stays unset and is not filled in with a number, so later code can tell
    // that none was given.
    EXPECT_FALSE(r.options.toSeconds.has_value());

    // For frames the output is a directory and needs no extension, and --to may stand without
    // --from.
    r = parse({"frames", "--out", "dir", "--to", "3"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Frames);
}

TEST(CaptureOptions, HelpWinsAnywhere)
{
    EXPECT_EQ(parse({"--help"}).kind, ParseResult::Kind::Help);
    // The unknown --bogus comes before -h and would be refused on its own, so the parser may not
    // stop at the first error it meets.
    EXPECT_EQ(parse({"video", "--bogus", "-h"}).kind, ParseResult::Kind::Help);
}

TEST(CaptureOptions, BadCommandLinesAreRefusedWithAReason)
{
    // The times cover more than plain words: nan, inf and 0x10 are forms the standard library's
    // number parsing can accept, yet they are refused here. A range must hold some time, so 5 to 5
    // is refused just like 5 to 4. Options that belong to another command, such as --at with video
    // or --from with frame, are errors and are not ignored.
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
        // Brackets around each argument make an empty one visible in a failure message, as in
        // [--data] [].
        std::string joined;
        for (const std::string& a : args)
            joined += "[" + a + "] ";
        const ParseResult r = parse(args);
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << joined;
        // Only the presence of a reason is checked, so the wording of the errors may change
        // without touching this test.
        EXPECT_FALSE(r.error.empty()) << joined;
    }
}

// The words are looked for anywhere in the text, which leaves its layout free. The list is kept by
// hand, so a new command or option is covered only once it is added here.
TEST(CaptureOptions, UsageNamesEveryCommandAndOption)
{
    const std::string usage = usageText();
    for (const char* word : {"frame", "sheet", "video", "frames", "--at", "--out", "--fps", "--from", "--to", "--size",
                             "--low-res", "--aspect", "--data", "--debug", "--replace", "--help"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(CaptureOptions, ReplaceIsForFramesOnly)
{
    const ParseResult frames = parseArguments({"frames", "--out", "dir", "--replace"});
    ASSERT_EQ(frames.kind, ParseResult::Kind::Run) << frames.error;
    EXPECT_TRUE(frames.options.replaceFrames);
    // Replacing has to be asked for: the same command line without the option leaves it off.
    EXPECT_FALSE(parseArguments({"frames", "--out", "dir"}).options.replaceFrames);
    for (const char* command : {"frame", "sheet", "video"}) {
        const ParseResult r = parseArguments({command, "--out", "a.png", "--at", "1", "--replace"});
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << command;
    }
    // --replace is a plain switch, and a value attached to it is refused even for frames, as with
    // --low-res=1 above.
    EXPECT_EQ(parseArguments({"frames", "--out", "dir", "--replace=yes"}).kind, ParseResult::Kind::Error);
}
