// Splitting a capture without a window: the parts a range is cut into, the
// threads each process gets, the command lines of --jobs, --chunk and join,
// a part's manifest read back, and every way a set of parts can fail to be
// one capture, each named with the part and the field.
#include "capture/capture_manifest.h"
#include "capture/capture_options.h"
#include "capture/capture_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capture::ChunkSpan;
using capture::Command;
using capture::JoinPart;
using capture::Manifest;
using capture::Options;
using capture::ParseResult;

// Walks the parts of each total in order. Every part must begin where the one before it ended, and
// the last must end at the total, which rules out gaps and overlaps together.
TEST(CaptureSplit, PartsCoverTheRangeOnceInOrderAndDifferByAtMostOneFrame)
{
    const std::int64_t totals[] = {1, 2, 3, 7, 10, 120, 121, 8251, 1000003};
    const int counts[] = {1, 2, 3, 4, 7, 15, 16};
    for (const std::int64_t total : totals)
        for (const int count : counts) {
            // With more parts than frames some part is empty and the minimum of 1 below cannot
            // hold; the next test has such a case, 2 frames in 3 parts.
            if (count > total)
                continue;
            // For 10 frames in 4 parts `next` goes 0, 2, 5, 7, 10, so the sizes are 2, 3, 2 and 3.
            // Starting `smallest` at the total and `largest` at 0 lets the first part set both.
            std::int64_t next = 0;
            std::int64_t smallest = total;
            std::int64_t largest = 0;
            for (int i = 1; i <= count; ++i) {
                const ChunkSpan span = capture::chunkSpan(total, i, count);
                EXPECT_EQ(span.first, next) << "part " << i << "/" << count << " of " << total;
                next = span.first + span.count;
                smallest = std::min(smallest, span.count);
                largest = std::max(largest, span.count);
            }
            EXPECT_EQ(next, total) << count << " parts of " << total;
            EXPECT_LE(largest - smallest, 1) << count << " parts of " << total;
            EXPECT_GE(smallest, 1) << count << " parts of " << total;
        }
}

TEST(CaptureSplit, KnownPartsAndTheWholeRange)
{
    struct Case {
        std::int64_t total;
        int index;
        int count;
        std::int64_t first;
        std::int64_t frames;
    };
    // The frames left over are spread out and not piled on the first parts: 10 in 4 gives the
    // second part 3 frames and the first only 2. Index and count 0 stand for the whole range, and
    // a part may be empty, as 1/3 of 2 frames is.
    const Case cases[] = {
        {120, 1, 3, 0, 40}, {120, 2, 3, 40, 40}, {120, 3, 3, 80, 40}, {10, 1, 4, 0, 2}, {10, 2, 4, 2, 3},
        {10, 4, 4, 7, 3},   {120, 0, 0, 0, 120}, {5, 5, 5, 4, 1},     {2, 1, 3, 0, 0},  {0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const ChunkSpan span = capture::chunkSpan(c.total, c.index, c.count);
        EXPECT_EQ(span.first, c.first) << c.index << "/" << c.count << " of " << c.total;
        EXPECT_EQ(span.count, c.frames) << c.index << "/" << c.count << " of " << c.total;
    }
}

TEST(CaptureSplit, EachProcessGetsItsShareOfTheCores)
{
    struct Case {
        int cores, jobs, threads;
    };
    // The division rounds down but never below one thread: 15 cores over 4 jobs give 3, and 4
    // cores over 8 jobs give 1. Zero jobs counts as one.
    const Case cases[] = {{15, 1, 15}, {15, 2, 7}, {15, 4, 3}, {15, 15, 1}, {4, 8, 1}, {1, 1, 1}, {8, 0, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(capture::threadsPerJob(c.cores, c.jobs), c.threads) << c.cores << " cores, " << c.jobs << " jobs";
}

ParseResult parse(const std::vector<std::string>& args)
{
    // The arguments begin with the command; no program name comes first.
    return capture::parseArguments(args);
}

TEST(CaptureSplit, JobsChunkAndJoinCommandLines)
{
    ParseResult r = parse({"video", "--out", "a.mp4", "--jobs", "4"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.jobs, 4);
    // The value may also follow an equals sign.
    r = parse({"frames", "--out", "d", "--jobs=3"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.jobs, 3);
    r = parse({"frames", "--out", "d", "--chunk", "2/5"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.chunkIndex, 2);
    EXPECT_EQ(r.options.chunkCount, 5);
    // A part is drawn by a single process, so jobs stays at 1 when --chunk is given.
    EXPECT_EQ(r.options.jobs, 1);
    // Parts may stand between options. They are kept in the order given, since sorting them is
    // left to partsInOrder.
    r = parse({"join", "p3", "p1", "--out", "all.mkv", "p2", "--lossless", "--data", "x.pak"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Join);
    EXPECT_EQ(r.options.parts, (std::vector<std::string>{"p3", "p1", "p2"}));
    EXPECT_EQ(r.options.out, "all.mkv");
    // The container follows from the output's .mkv ending, which --lossless requires.
    EXPECT_EQ(r.options.container, capture::Container::Mkv);
    EXPECT_TRUE(r.options.lossless);
    EXPECT_EQ(r.options.dataPath, "x.pak");
}

TEST(CaptureSplit, BadJobsChunkAndJoinCommandLinesAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The cases cover values out of range or malformed, options given to a command that does not
    // take them, and a join lacking its parts or a usable output. A chunk index must lie between 1
    // and the count, so 0/3 and 4/3 both fail.
    const std::vector<Case> cases = {
        {{"frames", "--out", "d", "--jobs", "0"}, "--jobs wants"},
        {{"frames", "--out", "d", "--jobs", "two"}, "--jobs wants"},
        {{"frames", "--out", "d", "--jobs", "100000"}, "--jobs wants"},
        {{"frame", "--at", "1", "--out", "a.png", "--jobs", "2"}, "--jobs does not apply to frame"},
        {{"flashes", "--jobs", "2"}, "--jobs does not apply to flashes"},
        {{"video", "--out", "a.mp4", "--chunk", "1/2"}, "--chunk does not apply to video"},
        {{"frames", "--out", "d", "--chunk", "0/3"}, "--chunk wants"},
        {{"frames", "--out", "d", "--chunk", "4/3"}, "--chunk wants"},
        {{"frames", "--out", "d", "--chunk", "3"}, "--chunk wants"},
        {{"frames", "--out", "d", "--chunk", "1/0"}, "--chunk wants"},
        {{"frames", "--out", "d", "--chunk", "-1/3"}, "--chunk wants"},
        {{"frames", "--out", "d", "--chunk", "1/3", "--jobs", "2"}, "do not go together"},
        {{"join", "--out", "a.mp4"}, "join needs the parts"},
        {{"join", "p1"}, "join needs --out"},
        {{"join", "p1", "--out", "a.avi"}, "--out must name"},
        {{"join", "p1", "--out", "a.mp4", "--lossless"}, "need a .mkv"},
        {{"join", "p1", "--out", "a.mp4", "--size", "96x54"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse(c.args);
        // Puts the command line back together so that a failure shows which case it was.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        ASSERT_EQ(r.kind, ParseResult::Kind::Error) << line;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << line << ": " << r.error;
    }
}

TEST(CaptureSplit, UsageNamesJobsChunkAndJoin)
{
    const std::string usage = capture::usageText();
    // The spacing inside "join   PART..." is part of the match, so realigning the usage text means
    // changing it here too.
    for (const char* word : {"--jobs K", "--chunk I/K", "join   PART..."})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// Builds a manifest in memory for a part that exists nowhere on disk. `frames` is taken as given
// and not worked out from index and count, so the caller must pass the right share: 40 for a third
// of 120.
Manifest partManifest(int index, int count, std::int64_t frames)
{
    Manifest m;
    m.programVersion = "1.2.3";
    m.dataPath = "/data.pak";
    m.dataSha256 = std::string(64, 'a');
    m.glRenderer = "llvmpipe";
    m.glVersion = "4.5 Mesa";
    m.options.command = Command::Frames;
    m.options.out = "part-" + std::to_string(index);
    m.options.width = 96;
    m.options.height = 54;
    m.options.rate = capture::FrameRate(30);
    m.options.fromSeconds = 10.0;
    m.options.toSeconds = 14.0; // 120 frames at 30 fps
    m.options.aspectIndex = 2;
    m.options.chunkIndex = index;
    m.options.chunkCount = count;
    m.frameCount = frames;
    // Keeps one hash per frame, in step with frameCount. 64 characters is the length of a SHA-256
    // in hex; the content does not matter here.
    m.frameSha256.assign(static_cast<std::size_t>(frames), std::string(64, 'b'));
    return m;
}

// The range's frame count as the program would compute it, fixed for the
// fixture: 120 frames.
std::int64_t hundredTwenty(const Options&)
{
    return 120;
}

// Returns a new set on each call, so a test can alter its copy freely.
std::vector<JoinPart> threeGoodParts()
{
    return {{"p1", partManifest(1, 3, 40)}, {"p2", partManifest(2, 3, 40)}, {"p3", partManifest(3, 3, 40)}};
}

TEST(CaptureSplit, PartsThatLineUpHaveNoProblemsInAnyOrder)
{
    std::vector<JoinPart> parts = threeGoodParts();
    EXPECT_TRUE(capture::joinProblems(parts, &hundredTwenty).empty());
    // Gives p3, p2, p1. The check must accept that order as well, and partsInOrder must then sort
    // by chunk index.
    std::swap(parts[0], parts[2]);
    EXPECT_TRUE(capture::joinProblems(parts, &hundredTwenty).empty());
    const std::vector<JoinPart> ordered = capture::partsInOrder(parts);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].name, "p1");
    EXPECT_EQ(ordered[1].name, "p2");
    EXPECT_EQ(ordered[2].name, "p3");
}

// Starts each case from a good set, damages it in one way and looks for the expected text among
// the problems reported.
TEST(CaptureSplit, EachWayPartsFailToLineUpIsNamed)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; their auto
        // parameter becomes the vector type on conversion.
        void (*spoil)(std::vector<JoinPart>&);
        const char* says;
    };
    // Differences are reported against the first part, so the messages name p2 or p3 and quote the
    // value in p1. Values appear as the manifest words them: 30000 over 1001 stays a fraction, and
    // an unset end reads "the show's end".
    const Case cases[] = {
        {"other size", [](auto& p) { p[1].manifest.options.width = 128; },
         "p2: options.width is \"128\", p1 has \"96\""},
        {"other rate", [](auto& p) { p[2].manifest.options.rate = capture::FrameRate(30000, 1001); },
         "p3: options.fps is \"30000/1001\", p1 has \"30\""},
        {"other range", [](auto& p) { p[1].manifest.options.fromSeconds = 10.5; }, "p2: options.from"},
        {"other end", [](auto& p) { p[1].manifest.options.toSeconds.reset(); }, "p2: options.to is \"the show's end\""},
        {"low-res", [](auto& p) { p[2].manifest.options.lowRes = true; }, "p3: options.lowRes is \"true\""},
        {"reduced flashing", [](auto& p) { p[1].manifest.options.reducedFlashing = true; },
         "p2: options.reducedFlashing"},
        {"aspect", [](auto& p) { p[1].manifest.options.aspectIndex = 0; }, "p2: options.aspect is \"4:3\""},
        {"data", [](auto& p) { p[2].manifest.dataSha256 = std::string(64, 'c'); }, "p3: data.sha256"},
        {"driver", [](auto& p) { p[1].manifest.glRenderer = "softpipe"; }, "p2: driver.renderer is \"softpipe\""},
        {"driver version", [](auto& p) { p[1].manifest.glVersion = "4.6 Mesa"; }, "p2: driver.version"},
        {"program", [](auto& p) { p[1].manifest.programVersion = "1.2.4"; }, "p2: program.version"},
        {"other split", [](auto& p) { p[1].manifest.options.chunkCount = 4; }, "p2: options.chunk is \"of 4\""},
        {"missing", [](auto& p) { p.erase(p.begin() + 1); }, "part 2/3 is missing"},
        {"two missing", [](auto& p) { p.erase(p.begin() + 1, p.end()); }, "parts 2/3, 3/3 are missing"},
        {"doubled",
         [](auto& p) {
             // Overwriting p3 with p2's manifest also leaves part 3/3 missing; the case checks
             // only that the duplicate is named along with the part it repeats.
             p[2] = {"p2 again", p[1].manifest};
         },
         "p2 again: part 2/3 is given twice (also p2)"},
        {"cut short",
         [](auto& p) {
             // Count and hashes shrink together, so the manifest still agrees with itself. Only
             // the split shows the loss: a third of 120 frames is 40, not 39.
             p[1].manifest.frameCount = 39;
             p[1].manifest.frameSha256.pop_back();
         },
         "p2: part 2/3 holds 39 frames; that part of the range has 40"},
        {"whole range", [](auto& p) { p[0].manifest.options.chunkCount = 0; }, "p1: not a part of a range"},
        {"a video", [](auto& p) { p[0].manifest.options.command = Command::Video; }, "p1: not a part of a range"},
    };
    for (const Case& c : cases) {
        std::vector<JoinPart> parts = threeGoodParts();
        c.spoil(parts);
        const std::vector<std::string> problems = capture::joinProblems(parts, &hundredTwenty);
        // One kind of damage can cause several problems, so all are joined and searched, and extra
        // messages do not fail the case.
        std::string all;
        for (const std::string& p : problems)
            all += p + "\n";
        EXPECT_NE(all.find(c.says), std::string::npos) << c.what << ":\n" << all;
    }
    // No parts at all is a problem too, not an empty success.
    EXPECT_FALSE(capture::joinProblems({}, &hundredTwenty).empty());
}

// Writes a part's manifest as text and reads it back, then does the same for a whole range, and
// last corrupts the index.
TEST(CaptureSplit, APartsManifestKeepsItsPlace)
{
    const Manifest in = partManifest(2, 3, 40);
    Manifest out;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(capture::manifestText(in), out, error)) << error;
    EXPECT_EQ(out.options.chunkIndex, 2);
    EXPECT_EQ(out.options.chunkCount, 3);
    // A whole range's manifest has no part.
    Manifest whole = partManifest(0, 0, 2);
    ASSERT_TRUE(capture::parseManifest(capture::manifestText(whole), out, error)) << error;
    // `out` still holds a count of 3 from the read before, so 0 here shows that parsing clears the
    // old value.
    EXPECT_EQ(out.options.chunkCount, 0);
    EXPECT_EQ(capture::manifestText(whole).find("chunk"), std::string::npos);

    std::string text = capture::manifestText(in);
    // Must match the manifest's spacing exactly. The check that it is present comes first because
    // replace() throws when given npos as its position.
    const std::string good = "\"index\": 2";
    ASSERT_NE(text.find(good), std::string::npos) << text;
    text.replace(text.find(good), good.size(), "\"index\": 4");
    // Index 4 of 3 parts is out of range, so the manifest must be refused as a whole, with the
    // field named.
    EXPECT_FALSE(capture::parseManifest(text, out, error));
    EXPECT_NE(error.find("options.chunk"), std::string::npos) << error;
}

} // namespace
