// The capture manifest without a window: its JSON read back field for field,
// the texts it refuses, the frame digest against the digest of the flipped
// picture, the data digest of an archive and of a directory, the frames
// verify picks and the identity fields it compares.
#include "run_program.h"

#include "capture/capture_manifest.h"
#include "capture/frame_hash.h"
#include "capture/image_ops.h"
#include "capture/verify_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

using capture::Command;
using capture::Manifest;

// The manifest most tests here start from, valid as it stands, so a test can change one thing and
// know what caused the result. The two digests must stay 64 lower-case hex digits and frameCount
// must stay equal to their number, or parseManifest refuses the text. The size is 16:9 but
// aspectIndex 0 is 4:3, so a reader that worked the aspect out from the size would be noticed.
Manifest sampleManifest()
{
    Manifest m;
    m.programVersion = "1.2.3";
    m.dataPath = "/somewhere/data.pak";
    m.dataSha256 = std::string(64, 'a');
    m.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    m.glVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";
    m.options.command = Command::Video;
    m.options.out = "/tmp/x/clip.mkv";
    m.options.width = 96;
    m.options.height = 54;
    m.options.rate = capture::FrameRate(30000, 1001);
    m.options.fromSeconds = 0.1; // not exact in binary: must come back bit for bit
    m.options.toSeconds = 12.345678901234567;
    m.options.lowRes = true;
    m.options.reducedFlashing = true;
    m.options.aspectIndex = 0;
    m.options.container = capture::Container::Mkv;
    m.options.lossless = true;
    m.frameSha256 = {std::string(64, '0'), std::string(64, 'f')};
    m.frameCount = 2;
    return m;
}

TEST(CaptureManifest, EveryFieldComesBackAsWritten)
{
    const Manifest in = sampleManifest();
    Manifest out;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(capture::manifestText(in), out, error)) << error;
    EXPECT_EQ(out.programVersion, in.programVersion);
    EXPECT_EQ(out.dataPath, in.dataPath);
    EXPECT_EQ(out.dataSha256, in.dataSha256);
    EXPECT_EQ(out.glRenderer, in.glRenderer);
    EXPECT_EQ(out.glVersion, in.glVersion);
    EXPECT_EQ(out.options.command, Command::Video);
    EXPECT_EQ(out.options.out, in.options.out);
    EXPECT_EQ(out.options.width, 96);
    EXPECT_EQ(out.options.height, 54);
    EXPECT_EQ(out.options.rate, capture::FrameRate(30000, 1001));
    // The sample sets the rate and not fps, so this 30 is the ratio rounded: 30000/1001 is about
    // 29.97.
    EXPECT_EQ(out.options.fps, 30);
    EXPECT_EQ(out.options.fromSeconds, in.options.fromSeconds);
    // Stops the test when there is no end time, because reading an empty optional on the next line
    // would be undefined.
    ASSERT_TRUE(out.options.toSeconds.has_value());
    EXPECT_EQ(*out.options.toSeconds, *in.options.toSeconds);
    EXPECT_TRUE(out.options.lowRes);
    EXPECT_TRUE(out.options.reducedFlashing);
    EXPECT_EQ(out.options.aspectIndex, 0);
    EXPECT_EQ(out.options.container, capture::Container::Mkv);
    EXPECT_TRUE(out.options.lossless);
    EXPECT_EQ(out.frameCount, 2);
    EXPECT_EQ(out.frameSha256, in.frameSha256);

    // The fps as its ratio, readable by any JSON reader.
    const nlohmann::json doc = nlohmann::json::parse(capture::manifestText(in));
    EXPECT_EQ(doc["options"]["fps"]["num"], 30000);
    EXPECT_EQ(doc["options"]["fps"]["den"], 1001);
    EXPECT_EQ(doc["options"]["aspect"], "4:3");
}

TEST(CaptureManifest, FrameAndOpenRangeKeepTheirOwnFields)
{
    Manifest m = sampleManifest();
    m.options.command = Command::Frame;
    m.options.atSeconds = 61.25;
    // One frame has one digest. The list and the count are cut together because a count that
    // disagrees with the list is refused.
    m.frameSha256.resize(1);
    m.frameCount = 1;
    Manifest out;
    std::string error;
    ASSERT_TRUE(capture::parseManifest(capture::manifestText(m), out, error)) << error;
    EXPECT_EQ(out.options.command, Command::Frame);
    EXPECT_EQ(out.options.atSeconds, 61.25);

    m.options.command = Command::Frames;
    // A range without an end must come back without one, not as 0 or some other number. The
    // manifest is read into the same out as before, so the reader also has to replace the command
    // left there.
    m.options.toSeconds.reset();
    ASSERT_TRUE(capture::parseManifest(capture::manifestText(m), out, error)) << error;
    EXPECT_EQ(out.options.command, Command::Frames);
    EXPECT_FALSE(out.options.toSeconds.has_value());
}

TEST(CaptureManifest, WhereItIsWritten)
{
    struct Case {
        Command command;
        const char* out;
        const char* manifest;
    };
    // For a single output file only the last extension gives way, so x.y.mkv keeps its .y, and a
    // dot in a directory name such as /a.b is left alone. For frames the output is a directory,
    // and the manifest goes inside it.
    const Case cases[] = {
        {Command::Video, "clip.mp4", "clip.manifest.json"},
        {Command::Video, "/a.b/clip.webm", "/a.b/clip.manifest.json"},
        {Command::Video, "dir/x.y.mkv", "dir/x.y.manifest.json"},
        {Command::Frame, "shot.png", "shot.manifest.json"},
        {Command::Frames, "out/frames", "out/frames/manifest.json"},
    };
    for (const Case& c : cases) {
        capture::Options o;
        o.command = c.command;
        o.out = c.out;
        EXPECT_EQ(capture::manifestPathFor(o), c.manifest) << c.out;
    }

    // Any legal output name has a manifest: beside a 254-byte NAME.png, NAME
    // is cut so that NAME.manifest.json is 255 bytes, the most a name may be.
    capture::Options o;
    o.command = Command::Frame;
    // The name is 250 + 4 = 254 bytes. The ending .manifest.json takes 14, which leaves 255 - 14 =
    // 241 for the n's. The limit is on the last part of the path, so d/ does not count towards it.
    o.out = "d/" + std::string(250, 'n') + ".png";
    EXPECT_EQ(capture::manifestPathFor(o), "d/" + std::string(241, 'n') + ".manifest.json");
    // The longest name that needs no cut: 241 + 14 is exactly 255.
    o.out = std::string(241, 'n') + ".png";
    EXPECT_EQ(capture::manifestPathFor(o), std::string(241, 'n') + ".manifest.json");
}

TEST(CaptureManifest, RefusesWhatIsNotAManifest)
{
    const std::string good = capture::manifestText(sampleManifest());
    // Parses the good text afresh on each call, so edits never add up and each edited case differs
    // from a valid manifest in one place only.
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json doc = nlohmann::json::parse(good);
        edit(doc);
        return doc.dump();
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // The first three are not a JSON object at all; the rest are well-formed JSON with one wrong
    // value or a missing part. The sample has two digests, so a frameCount of 3 disagrees with
    // them. A sheet is a command the program knows, but not one a manifest may hold. Upper-case
    // hex is refused too, which leaves each digest a single spelling.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "{\"format\": "},
        {"an array", "[]"},
        {"another format", edited([](nlohmann::json& d) { d["format"] = "something-else"; })},
        {"a later version", edited([](nlohmann::json& d) { d["formatVersion"] = 2; })},
        {"no driver", edited([](nlohmann::json& d) { d.erase("driver"); })},
        {"width as text", edited([](nlohmann::json& d) { d["options"]["width"] = "96"; })},
        {"zero width", edited([](nlohmann::json& d) { d["options"]["width"] = 0; })},
        {"zero fps", edited([](nlohmann::json& d) { d["options"]["fps"]["num"] = 0; })},
        {"unknown aspect", edited([](nlohmann::json& d) { d["options"]["aspect"] = "2:1"; })},
        {"sheet", edited([](nlohmann::json& d) { d["options"]["command"] = "sheet"; })},
        {"count off", edited([](nlohmann::json& d) { d["frameCount"] = 3; })},
        {"short digest", edited([](nlohmann::json& d) { d["frameSha256"][1] = "abc"; })},
        {"upper-case digest", edited([](nlohmann::json& d) { d["frameSha256"][0] = std::string(64, 'A'); })},
    };
    for (const Case& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(capture::parseManifest(c.text, m, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Other digest tests here use sha256Hex to work out what they expect, so a mistake inside it could
// cancel out there. These two fixed answers tie it to the standard.
TEST(FrameHash, Sha256KnownAnswers)
{
    EXPECT_EQ(capture::sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(capture::sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FrameHash, FrameDigestIsOfThePictureTopDownWithoutAlpha)
{
    const int w = 5;
    const int h = 3;
    // 5 x 3 pixels of 4 bytes make 60 bytes. Because 37 is odd, i * 37 + 11 does not repeat within
    // 256 steps, so all 60 differ and a swapped row, column or channel changes the digest.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const capture::Image picture = capture::imageFromBottomUpRgba(rgba.data(), w, h);
    EXPECT_EQ(capture::frameSha256(rgba.data(), w, h), capture::sha256Hex(picture.rgb.data(), picture.rgb.size()));

    // Alpha is not part of the picture; any colour byte is.
    std::vector<std::uint8_t> other = rgba;
    // Byte 3 is the alpha of the first stored pixel, the bottom left one.
    other[3] ^= 0xff;
    EXPECT_EQ(capture::frameSha256(other.data(), w, h), capture::frameSha256(rgba.data(), w, h));
    // Rows are stored bottom first, so the top row starts at 4 * 5 * 2 = 40. The alpha changed
    // above has just been shown not to matter, so the new digest comes from this one bit.
    other[4 * w * (h - 1)] ^= 1; // the top row's first red
    EXPECT_NE(capture::frameSha256(other.data(), w, h), capture::frameSha256(rgba.data(), w, h));
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so a
// digest taken on the next line reads the whole text.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FrameHash, DataDigestOfAFileAndOfADirectory)
{
    const std::string dir = makeScratchDirectory("data-digest");
    ASSERT_FALSE(dir.empty());
    writeText(dir + "/data.pak", "abc");
    std::string hex;
    std::string error;
    ASSERT_TRUE(capture::dataSha256(dir + "/data.pak", hex, error)) << error;
    // A single file is hashed as its bare bytes, with neither name nor size, unlike a directory.
    EXPECT_EQ(hex, capture::sha256Hex("abc", 3));

    const std::string tree = dir + "/tree";
    ASSERT_EQ(::mkdir(tree.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((tree + "/sub").c_str(), 0777), 0);
    writeText(tree + "/b.txt", "BB");
    writeText(tree + "/sub/a.txt", "A");
    std::string first;
    ASSERT_TRUE(capture::dataSha256(tree, first, error)) << error;
    // The documented form: path NUL size NUL bytes, paths in byte order.
    const std::string stream = std::string("b.txt") + '\0' + "2" + '\0' + "BB" + "sub/a.txt" + '\0' + "1" + '\0' + "A";
    // The size is passed along because the stream holds NUL bytes. It is 10 bytes for b.txt and 13
    // for sub/a.txt, 23 in all.
    EXPECT_EQ(first, capture::sha256Hex(stream.data(), stream.size()));

    // Moving bytes from one file to another changes it.
    writeText(tree + "/b.txt", "B");
    // The contents run together are BBA both before and after, so it takes the paths and sizes
    // between them to tell the two trees apart.
    writeText(tree + "/sub/a.txt", "BA");
    std::string moved;
    ASSERT_TRUE(capture::dataSha256(tree, moved, error)) << error;
    EXPECT_NE(moved, first);

    EXPECT_FALSE(capture::dataSha256(dir + "/missing", hex, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(VerifyPick, DistinctAscendingRepeatableFrames)
{
    const std::vector<std::int64_t> a = capture::pickFrames(1000, 5, 42);
    ASSERT_EQ(a.size(), 5u);
    for (std::size_t i = 1; i < a.size(); ++i)
        EXPECT_LT(a[i - 1], a[i]);
    for (const std::int64_t n : a) {
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 1000);
    }
    EXPECT_EQ(capture::pickFrames(1000, 5, 42), a);
    EXPECT_NE(capture::pickFrames(1000, 5, 43), a);
    // Asking for more frames than there are gives each frame once, and no frames give an empty
    // list.
    EXPECT_EQ(capture::pickFrames(3, 5, 42), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(capture::pickFrames(1, 1, 9), (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(capture::pickFrames(0, 5, 9).empty());

    // Over many seeds every frame of a short range gets picked.
    std::set<std::int64_t> seen;
    // 200 seeds of 3 picks are 600 picks over 20 frames, about 30 for each. The seeds are fixed,
    // so the outcome is the same on every run.
    for (std::uint64_t seed = 0; seed < 200; ++seed)
        for (const std::int64_t n : capture::pickFrames(20, 3, seed))
            seen.insert(n);
    EXPECT_EQ(seen.size(), 20u);
}

TEST(VerifyIdentity, NamesEachFieldThatDiffers)
{
    const Manifest recorded = sampleManifest();
    EXPECT_TRUE(capture::identityDifferences(recorded, recorded).empty());
    struct Case {
        const char* field;
        // A pointer to the member lets one loop alter a different field of the manifest in each
        // case.
        std::string Manifest::*member;
    };
    const Case cases[] = {
        {"program.version", &Manifest::programVersion},
        {"data.sha256", &Manifest::dataSha256},
        {"driver.renderer", &Manifest::glRenderer},
        {"driver.version", &Manifest::glVersion},
    };
    for (const Case& c : cases) {
        Manifest now = recorded;
        now.*c.member += "x";
        const std::vector<std::string> d = capture::identityDifferences(recorded, now);
        ASSERT_EQ(d.size(), 1u) << c.field;
        // rfind with position 0 looks only at the start, so the message has to begin with the
        // field's name. The size check above must come first, since d[0] needs an element.
        EXPECT_EQ(d[0].rfind(c.field, 0), 0u) << d[0];
    }
    // The data's path is for the reader: another path to the same bytes is
    // the same data.
    Manifest moved = recorded;
    moved.dataPath = "/elsewhere/data.pak";
    EXPECT_TRUE(capture::identityDifferences(recorded, moved).empty());
}

} // namespace
