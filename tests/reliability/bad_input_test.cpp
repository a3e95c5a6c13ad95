// The show against bad archives: one row per bad input, each run in its own
// child process (m3917-show-probe: the show's start-up and its frame loop in
// driven mode at 160 x 90, one frame inside each cue, so every scene state
// with its program and images is drawn, and one past the show's end).
//
// Archives are made from the build's own data.pak: its eighteen members
// repacked with one of them missing, replaced by bytes that are not an image,
// by GLSL that does not compile, or cut short; or the archive file itself
// empty, not a ZIP, cut short, without members, absent or with a damaged
// member.
//
// What every row must show:
//  - an archive that cannot be used: its message box (to the probe's sink),
//    the same text as a log line, a non-zero exit, and no frame;
//  - a bad file inside a good archive: exactly the expected log lines name
//    it, each once; no other file of the show is named; the show draws every
//    frame to its end and exits 0, with no box and no OpenGL error;
//  - always: no crash, no hang (time limit), no line of the log repeated
//    (nothing logs per frame), no sanitizer report.
#include "child_process.h"
#include "pak_members.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

const std::string kProbe = M3917_SHOW_PROBE;
const std::string kDataPak = M3917_DATA_PAK;

// Generous: the sanitizer build decodes the song and draws several times
// slower than the plain one.
constexpr double kTimeLimitSeconds = 240.0;

const std::vector<std::string> kImages = {"bg.jpg",   "bg2.jpg",   "bg3.jpg",   "bg4.jpg", "plasma.jpg",
                                          "grid.jpg", "cells.jpg", "flare.png", "fg.jpg"};

std::string programOf(const std::string& file)
{
    return file.substr(0, file.find('.'));
}

// What the archive file on disk is: bytes, or nothing at that path.
using ArchiveMaker = std::function<std::optional<std::string>(const std::vector<ZipMember>& members)>;

enum class Outcome { ArchiveRefused, ShowGoesOn };

struct BadInput {
    std::string label; // the test's name
    ArchiveMaker make;
    Outcome outcome;
    std::string named; // ShowGoesOn: the file at fault ("" for none)
    // ShowGoesOn: the log lines (each a whole line, or the start of one when
    // it ends in "(") that name it, each exactly once. ArchiveRefused: words
    // the box's text must hold.
    std::vector<std::string> lines;
    bool exact = true; // false: `lines` are words a line must hold
    // Data that is not a ZIP file: puts it at the path itself (a directory,
    // a FIFO) instead of `make` writing bytes there.
    std::function<bool(const std::string& path, const std::vector<ZipMember>& members)> place = nullptr;
};

void PrintTo(const BadInput& row, std::ostream* out)
{
    *out << row.label;
}

std::vector<ZipMember> without(std::vector<ZipMember> members, const std::string& name)
{
    std::erase_if(members, [&](const ZipMember& m) { return m.first == name; });
    return members;
}

std::vector<ZipMember> replaced(std::vector<ZipMember> members, const std::string& name, const std::string& bytes)
{
    for (ZipMember& m : members)
        if (m.first == name)
            m.second = bytes;
    return members;
}

std::string bytesOf(const std::vector<ZipMember>& members, const std::string& name)
{
    for (const ZipMember& m : members)
        if (m.first == name)
            return m.second;
    return {};
}

// The built archive with 64 bytes in the middle of one member's stored
// (deflated) data garbled; its directory stays intact. Garbled data often
// still inflates, to garbage; with `unreadable` the member's first deflate
// block is given the reserved block type instead, so reading it fails.
std::optional<std::string> damagedMember(const std::string& name, bool unreadable = false)
{
    std::string pak = readWholeFile(kDataPak);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(pak[at]) |
                                        (static_cast<unsigned char>(pak[at + 1]) << 8));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    for (std::size_t at = pak.find("PK\x03\x04"); at != std::string::npos; at = pak.find("PK\x03\x04", at + 4)) {
        const std::size_t nameLength = u16(at + 26);
        if (pak.compare(at + 30, nameLength, name) != 0)
            continue;
        const std::size_t data = at + 30 + nameLength + u16(at + 28);
        const std::size_t size = u32(at + 18);
        if (unreadable) {
            pak[data] = 0x07; // last block, type 3
            return pak;
        }
        for (std::size_t k = data + size / 2; k < std::min(data + size / 2 + 64, data + size); ++k)
            pak[k] = static_cast<char>(pak[k] ^ 0x5a);
        return pak;
    }
    return std::nullopt;
}

std::vector<ZipEntry> entriesOf(const std::vector<ZipMember>& members)
{
    std::vector<ZipEntry> entries;
    for (const auto& [name, bytes] : members)
        entries.push_back(storedEntry(name, bytes));
    return entries;
}

// The show's files as a directory at `path`, each under `folder`.
bool writeDirectory(const std::string& path, const std::vector<ZipMember>& members, const std::string& folder = "")
{
    std::error_code ec;
    std::filesystem::create_directories(path + "/" + folder, ec);
    for (const auto& [name, bytes] : members)
        if (!writeWholeFile(path + "/" + folder + name, bytes))
            return false;
    return !ec;
}

// Archives an attacker or an unlucky user could hand over: sizes that lie,
// members that inflate without end, names that reach out of the archive,
// links, duplicates, too many or too long names, methods that cannot be
// read, and data that is not a ZIP file at all.
void addHostileInputs(std::vector<BadInput>& rows)
{
    const auto zipOf = [](std::function<std::vector<ZipMember>(const std::vector<ZipMember>&)> f) {
        return [f](const std::vector<ZipMember>& m) -> std::optional<std::string> { return makeZip(f(m)); };
    };
    const auto entriesZip = [](std::function<void(std::vector<ZipEntry>&)> f) {
        return [f](const std::vector<ZipMember>& m) -> std::optional<std::string> {
            std::vector<ZipEntry> entries = entriesOf(m);
            f(entries);
            return makeZipOf(entries);
        };
    };
    const auto entryNamed = [](std::vector<ZipEntry>& entries, const std::string& name) -> ZipEntry& {
        return *std::find_if(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == name; });
    };

    // An image that says it holds 4 GB: nothing is allocated by what it
    // says, and its real bytes do not agree with it.
    rows.push_back(
        {"ImageStatingFourGigabytes",
         entriesZip([&](std::vector<ZipEntry>& entries) { entryNamed(entries, "plasma.jpg").size = 0xFFFFFFF0u; }),
         Outcome::ShowGoesOn,
         "plasma.jpg",
         {"lrkUploadTextures(): \"plasma.jpg\" cannot be read: it is damaged in the data archive (its "
          "stated sizes do not match its data); it reads as missing"}});
    rows.push_back({"ProgramInflatingTo64MB",
                    entriesZip([&](std::vector<ZipEntry>& entries) {
                        entryNamed(entries, "raymarch.glsl") = deflatedZeros("raymarch.glsl", 64u << 20);
                    }),
                    Outcome::ShowGoesOn,
                    "raymarch.glsl",
                    {"lrkGetText(): \"raymarch.glsl\" cannot be read: it is too large (more than 1 MB)",
                     "ShaderManager::init(): \"raymarch.glsl\" cannot be read from the archive; \"raymarch\" "
                     "draws its vertex colour instead"}});
    rows.push_back({"ImageInflatingTo1GB",
                    entriesZip([&](std::vector<ZipEntry>& entries) {
                        entryNamed(entries, "grid.jpg") = deflatedZeros("grid.jpg", 1u << 30);
                    }),
                    Outcome::ShowGoesOn,
                    "grid.jpg",
                    {"lrkUploadTextures(): \"grid.jpg\" cannot be read: it is too large (more than 32 MB); it "
                     "reads as missing"}});
    rows.push_back({"SongInflatingTo256MB",
                    entriesZip([&](std::vector<ZipEntry>& entries) {
                        entryNamed(entries, "song1.ogg") = deflatedZeros("song1.ogg", 256u << 20);
                    }),
                    Outcome::ShowGoesOn,
                    "song1.ogg",
                    {"lrkPlaySong(): song1.ogg cannot be read: it is too large (more than 64 MB); the music is "
                     "silent, the clock runs on the wall clock and the spectrum is flat"}});
    rows.push_back({"EncryptedMember_bg3.jpg",
                    entriesZip([&](std::vector<ZipEntry>& entries) { entryNamed(entries, "bg3.jpg").flags |= 1; }),
                    Outcome::ShowGoesOn,
                    "bg3.jpg",
                    {"lrkUploadTextures(): \"bg3.jpg\" cannot be read: it is encrypted; it reads as missing"}});
    rows.push_back(
        {"PPMdMember_raymarch2.glsl",
         entriesZip([&](std::vector<ZipEntry>& entries) { entryNamed(entries, "raymarch2.glsl").method = 98; }),
         Outcome::ShowGoesOn,
         "raymarch2.glsl",
         {"lrkGetText(): \"raymarch2.glsl\" cannot be read: it is compressed with PPMd, which cannot be "
          "read",
          "ShaderManager::init(): \"raymarch2.glsl\" cannot be read from the archive; \"raymarch2\" "
          "draws its vertex colour instead"}});

    // Program texts the compiler would take minutes or forever over never
    // reach it: a megabyte of ordinary code, and macros that expand to 10^9
    // tokens. The program draws its vertex colour instead.
    std::string ordinary;
    while (ordinary.size() < (1u << 20) - 100)
        ordinary += "float f" + std::to_string(ordinary.size()) + "(float x){ return sin(x) + cos(x); }\n";
    std::string bomb = "#define M0 x\n";
    for (int level = 1; level <= 9; ++level) {
        bomb += "#define M" + std::to_string(level);
        for (int k = 0; k < 10; ++k)
            bomb += " M" + std::to_string(level - 1);
        bomb += "\n";
    }
    bomb += "float x; float y = M9;\nvoid main(){ gl_FragColor = vec4(y); }\n";
    for (const auto& [label, file, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"ProgramOfAMegabyte", "raymarch5.glsl", ordinary + "void main(){ gl_FragColor = vec4(1.0); }\n"},
             {"ProgramOfExplodingMacros", "raymarch6.glsl", bomb}}) {
        const std::string program = programOf(file);
        rows.push_back({label,
                        [file = file, text = text](const std::vector<ZipMember>& m) -> std::optional<std::string> {
                            return makeZip(replaced(m, file, text));
                        },
                        Outcome::ShowGoesOn,
                        file,
                        {"ShaderManager::init(): \"" + file + "\" does not compile; \"" + program +
                         "\" draws its vertex colour instead"}});
    }

    // A program that compiles but declares none of the uniforms the effect
    // sets every frame: each missing name is logged once, not per frame (the
    // matrix refuses any line logged twice).
    rows.push_back({"ProgramWithoutTheUniforms",
                    zipOf([](const auto& m) {
                        return replaced(m, "raymarch7.glsl", "void main(){ gl_FragColor = vec4(0.5); }\n");
                    }),
                    Outcome::ShowGoesOn,
                    "",
                    {}});

    // Images larger than the driver takes are shrunk to fit; one that says
    // it has a gigabyte of pixels is refused from its header.
    rows.push_back({"ImageWiderThanTheDriverTakes",
                    entriesZip([&](std::vector<ZipEntry>& entries) {
                        entryNamed(entries, "flare.png") = storedEntry("flare.png", solidPng(20000, 1));
                    }),
                    Outcome::ShowGoesOn,
                    "flare.png",
                    {"lrkUploadTextures(): \"flare.png\": it is 20000 x 1, larger than the "},
                    false});
    rows.push_back({"ImageOf16384By16384",
                    entriesZip([&](std::vector<ZipEntry>& entries) {
                        entryNamed(entries, "bg.jpg") = storedEntry("bg.jpg", solidPng(16384, 16384, false));
                    }),
                    Outcome::ShowGoesOn,
                    "bg.jpg",
                    {"lrkUploadTextures(): \"bg.jpg\" could not be decoded (it is 16384 x 16384 pixels, more than "
                     "the 16777216 an image may have); it reads as missing"}});

    // Names that reach out of the archive, and links, are left out with one
    // line each; the show's own files are not affected.
    for (const auto& [label, name] :
         std::vector<std::pair<std::string, std::string>>{{"AbsoluteMemberName", "/bg.jpg"},
                                                          {"ParentMemberName", "../bg.jpg"},
                                                          {"DeepParentName", "a/../../x.png"}}) {
        rows.push_back({label,
                        entriesZip([name = name](std::vector<ZipEntry>& entries) {
                            entries.insert(entries.begin(), storedEntry(name, "not an image"));
                        }),
                        Outcome::ShowGoesOn,
                        name,
                        {"\"" + name + "\" is ignored: its name "},
                        false});
    }
    rows.push_back({"SymlinkBeforeTheRealImage",
                    entriesZip([](std::vector<ZipEntry>& entries) {
                        entries.insert(entries.begin(), symlinkEntry("fg.jpg", "/etc/passwd"));
                    }),
                    Outcome::ShowGoesOn,
                    "fg.jpg",
                    {"\"fg.jpg\" is ignored: it is a symbolic link"}});
    rows.push_back({"DuplicateName_cells.jpg",
                    entriesZip([](std::vector<ZipEntry>& entries) {
                        entries.push_back(storedEntry("cells.jpg", "not an image"));
                    }),
                    Outcome::ShowGoesOn,
                    "cells.jpg",
                    {"\"cells.jpg\" is ignored: the name is listed twice; the first one is used"}});
    rows.push_back({"MemberNameOf64kB",
                    entriesZip([](std::vector<ZipEntry>& entries) {
                        std::string name;
                        while (name.size() < 64000)
                            name += "a/";
                        entries.push_back(storedEntry(name + "x.png", "x"));
                    }),
                    Outcome::ShowGoesOn,
                    "",
                    {}});
    rows.push_back({"TwoHundredThousandMembers",
                    entriesZip([](std::vector<ZipEntry>& entries) {
                        for (int k = 0; k < 200000; ++k)
                            entries.push_back(
                                storedEntry("pad/" + std::to_string(k % 100) + "/" + std::to_string(k), ""));
                    }),
                    Outcome::ShowGoesOn,
                    "",
                    {}});

    // Data that is a directory works like the ZIP; anything else is refused.
    rows.push_back(
        {"DataIsADirectory", nullptr, Outcome::ShowGoesOn, "", {}, true, [](const std::string& path, const auto& m) {
             return writeDirectory(path, m);
         }});
    rows.push_back({"DataIsADirectoryWithASymlink",
                    nullptr,
                    Outcome::ShowGoesOn,
                    "bg4.jpg",
                    {"\"bg4.jpg\" is ignored: it is a symbolic link",
                     "lrkGetTexture(): \"bg4.jpg\" is not an image of the data archive; using a white texture"},
                    true,
                    [](const std::string& path, const auto& m) {
                        return writeDirectory(path, without(m, "bg4.jpg")) &&
                               ::symlink("/etc/passwd", (path + "/bg4.jpg").c_str()) == 0;
                    }});
    rows.push_back({"DataIsAnEmptyDirectory",
                    nullptr,
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: the directory holds no files."},
                    true,
                    [](const std::string& path, const auto&) { return ::mkdir(path.c_str(), 0755) == 0; }});
    rows.push_back({"DataIsADirectoryWithItsFilesInAFolder",
                    nullptr,
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: it holds none of the show's files at its top level (they are in "
                     "\"show/\")."},
                    true,
                    [](const std::string& path, const auto& m) { return writeDirectory(path, m, "show/"); }});
    rows.push_back({"ArchiveWithItsFilesInAFolder",
                    [](const std::vector<ZipMember>& m) -> std::optional<std::string> {
                        std::vector<ZipMember> inFolder = m;
                        for (ZipMember& member : inFolder)
                            member.first = "show/" + member.first;
                        return makeZip(inFolder);
                    },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: it holds none of the show's files at its top level (they are in "
                     "\"show/\")."}});
    rows.push_back({"DataIsAFifo",
                    nullptr,
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: it is neither a regular file nor a directory."},
                    true,
                    [](const std::string& path, const auto&) { return ::mkfifo(path.c_str(), 0644) == 0; }});
}

std::vector<BadInput> badInputs()
{
    std::vector<BadInput> rows;
    const auto zipOf = [](std::function<std::vector<ZipMember>(const std::vector<ZipMember>&)> f) {
        return [f](const std::vector<ZipMember>& m) -> std::optional<std::string> { return makeZip(f(m)); };
    };

    rows.push_back({"GoodArchive", zipOf([](const auto& m) { return m; }), Outcome::ShowGoesOn, "", {}});

    for (const std::string& file : kShowFiles) {
        BadInput row{"Missing_" + file,
                     zipOf([file](const auto& m) { return without(m, file); }),
                     Outcome::ShowGoesOn,
                     file,
                     {}};
        if (file.ends_with(".glsl"))
            row.lines = {"lrkGetText(): \"" + file + "\" is not in the data archive",
                         "ShaderManager::init(): \"" + file + "\" cannot be read from the archive; \"" +
                             programOf(file) + "\" draws its vertex colour instead"};
        else if (file.ends_with(".ogg"))
            row.lines = {"lrkPlaySong(): song1.ogg is not in the archive; the music is silent, the clock runs "
                         "on the wall clock and the spectrum is flat"};
        else
            row.lines = {"lrkGetTexture(): \"" + file +
                         "\" is not an image of the data archive; using a white texture"};
        rows.push_back(row);
    }

    for (const std::string& file : kImages)
        rows.push_back({"NotAnImage_" + file,
                        zipOf([file](const auto& m) {
                            return replaced(m, file, "GIF87a? no: plain text where a picture should be\n");
                        }),
                        Outcome::ShowGoesOn,
                        file,
                        {"lrkUploadTextures(): \"" + file + "\" could not be decoded ("}});

    for (const std::string& file : kShowFiles) {
        if (!file.ends_with(".glsl"))
            continue;
        rows.push_back({"DoesNotCompile_" + file,
                        zipOf([file](const auto& m) {
                            return replaced(m, file,
                                            "uniform float time;\nvoid main() { gl_FragColor = vec4(time) + "
                                            "undeclared_thing; }\n");
                        }),
                        Outcome::ShowGoesOn,
                        file,
                        {"ShaderManager::init(): \"" + file + "\" does not compile; \"" + programOf(file) +
                         "\" draws its vertex colour instead"}});
    }

    rows.push_back({"SongNotOgg",
                    zipOf([](const auto& m) { return replaced(m, "song1.ogg", std::string(4096, 'x')); }),
                    Outcome::ShowGoesOn,
                    "song1.ogg",
                    {"lrkPlaySong(): song1.ogg does not decode (not an Ogg Vorbis stream); the music is silent, "
                     "the clock runs on the wall clock and the spectrum is flat"}});
    rows.push_back(
        {"SongCutToItsHeaders",
         zipOf([](const auto& m) { return replaced(m, "song1.ogg", bytesOf(m, "song1.ogg").substr(0, 200)); }),
         Outcome::ShowGoesOn,
         "song1.ogg",
         {"lrkPlaySong(): song1.ogg does not decode ("}});

    rows.push_back({"DamagedMember_bg2.jpg",
                    [](const auto&) { return damagedMember("bg2.jpg"); },
                    Outcome::ShowGoesOn,
                    "bg2.jpg",
                    {"lrkUploadTextures(): \"bg2.jpg\" cannot be read: it is damaged in the data archive ("}});

    // A program whose compressed bytes do not inflate is listed but cannot be
    // read, and says so rather than calling it missing.
    rows.push_back({"UnreadableMember_raymarch3.glsl",
                    [](const auto&) { return damagedMember("raymarch3.glsl", true); },
                    Outcome::ShowGoesOn,
                    "raymarch3.glsl",
                    {"lrkGetText(): \"raymarch3.glsl\" cannot be read: it is damaged in the data archive (",
                     "ShaderManager::init(): \"raymarch3.glsl\" cannot be read from the archive; \"raymarch3\" "
                     "draws its vertex colour instead"}});

    // A song cut short, or damaged in the middle, plays as far as it decodes;
    // one line says so.
    rows.push_back({"SongTruncated",
                    [](const auto& m) {
                        const std::string song = bytesOf(m, "song1.ogg");
                        return makeZip(replaced(m, "song1.ogg", song.substr(0, song.size() * 2 / 5)));
                    },
                    Outcome::ShowGoesOn,
                    "song1.ogg",
                    {"song1.ogg is damaged (the file is cut short after "},
                    false});
    rows.push_back({"DamagedMember_song1.ogg",
                    [](const auto&) { return damagedMember("song1.ogg"); },
                    Outcome::ShowGoesOn,
                    "song1.ogg",
                    {"song1.ogg"},
                    false});

    rows.push_back({"ArchiveEmptyFile",
                    [](const auto&) { return std::string(); },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: the file is empty, not a ZIP archive."}});
    rows.push_back({"ArchiveWithoutMembers",
                    [](const auto&) { return makeZip({}); },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: the ZIP archive holds no files."}});
    rows.push_back({"ArchiveNotAZip",
                    [](const auto&) { return std::string("M3917 data, honest: this is plain text\n"); },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: it is not a ZIP archive."}});
    rows.push_back({"ArchiveTruncatedToHalf",
                    [](const auto&) {
                        const std::string pak = readWholeFile(kDataPak);
                        return pak.substr(0, pak.size() / 2);
                    },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: the ZIP archive is truncated or damaged."}});
    rows.push_back({"ArchiveTruncatedToItsFirstHeader",
                    [](const auto&) { return readWholeFile(kDataPak).substr(0, 40); },
                    Outcome::ArchiveRefused,
                    "",
                    {"could not be opened: the ZIP archive is truncated or damaged."}});
    rows.push_back({"ArchiveAbsent",
                    [](const auto&) { return std::nullopt; },
                    Outcome::ArchiveRefused,
                    "",
                    {"The data archive was not found. Looked for \""}});
    addHostileInputs(rows);
    return rows;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether `line` is the expected one: the whole line (an info log that ends
// without a line break runs into the next line, so it may also end with it),
// or, when `want` ends in "(" or is not exact, a line holding it.
bool lineMatches(const std::string& line, const std::string& want, bool exact)
{
    if (!exact || want.ends_with("("))
        return line.find(want) != std::string::npos;
    return line.ends_with(want);
}

// Each expected line found exactly once; every line naming `file` is one of
// them.
void expectNamedExactlyBy(const std::vector<std::string>& lines, const std::string& file, const BadInput& row)
{
    for (const std::string& want : row.lines) {
        const auto matches = std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& line) { return lineMatches(line, want, row.exact); });
        EXPECT_EQ(matches, 1) << "expected once: " << want;
    }
    for (const std::string& line : lines) {
        if (line.find("\"" + file + "\"") == std::string::npos && line.find(file + " ") == std::string::npos)
            continue;
        const bool known = std::any_of(row.lines.begin(), row.lines.end(),
                                       [&](const std::string& want) { return lineMatches(line, want, row.exact); });
        EXPECT_TRUE(known) << "an unexpected line names " << file << ": " << line;
    }
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        std::string problem;
        members = readShowFiles(kDataPak, problem);
        ASSERT_FALSE(members.empty()) << problem << " (build the data_pak target)";
        dir = makeScratchDir("bad-input");
        ASSERT_FALSE(dir.empty());
    }

    std::vector<ZipMember> members;
    std::string dir;
};

TEST_P(BadInputTest, EndsAsAViewerExpects)
{
    const BadInput& row = GetParam();
    const std::string archive = dir + "/data.pak";
    if (row.place) {
        ASSERT_TRUE(row.place(archive, members));
    } else if (const std::optional<std::string> bytes = row.make(members); bytes.has_value()) {
        ASSERT_TRUE(writeWholeFile(archive, *bytes));
    }

    const ChildResult run = runChild({kProbe, "--data", archive}, kTimeLimitSeconds,
                                     {"XDG_STATE_HOME=" + dir + "/state", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << run.describe();
    ASSERT_EQ(run.signal, 0) << run.describe();
    const std::vector<std::string> lines = linesOf(run.errors);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(run.errors.find(report), std::string::npos) << run.describe();

    std::map<std::string, int> seen;
    for (const std::string& line : lines)
        if (++seen[line] == 2)
            ADD_FAILURE() << "logged more than once: " << line;

    const auto count = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    if (row.outcome == Outcome::ArchiveRefused) {
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        ASSERT_EQ(count("BOX ERROR: "), 1) << run.describe();
        const auto box = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("BOX "); });
        const std::string text = box->substr(std::string("BOX ERROR: ").size());
        for (const std::string& words : row.lines)
            EXPECT_NE(text.find(words), std::string::npos) << "box: " << text;
        EXPECT_NE(text.find(archive), std::string::npos) << "the box names the path tried: " << text;
        EXPECT_EQ(count("lrkInitEx(): " + text), 1) << run.describe();
        EXPECT_EQ(count("PROBE started"), 0) << "the show must not start:\n" << run.describe();
        return;
    }

    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_EQ(count("BOX "), 0) << run.describe();
    EXPECT_EQ(count("GLERROR "), 0) << run.describe();
    // Every planned frame, the last one past the end, which ends the show.
    int drawn = -1;
    int planned = -2;
    char ended[8] = {};
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "PROBE drew %d of %d frames, last at 137600.0 ms, ended %7s", &drawn, &planned,
                    ended);
    EXPECT_EQ(drawn, planned) << run.describe();
    EXPECT_GT(drawn, 60);
    EXPECT_STREQ(ended, "yes") << run.describe();

    // A member that is not one of the show's files (a name left out) is
    // named by its lines as a show file would be.
    if (!row.named.empty() && std::find(kShowFiles.begin(), kShowFiles.end(), row.named) == kShowFiles.end())
        expectNamedExactlyBy(lines, row.named, row);
    for (const std::string& file : kShowFiles) {
        if (file == row.named)
            expectNamedExactlyBy(lines, file, row);
        else
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("\"" + file + "\""), std::string::npos) << "a file that is fine is named: " << line;
    }
}

std::string rowName(const ::testing::TestParamInfo<BadInput>& info)
{
    std::string name = info.param.label;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadInputTest, ::testing::ValuesIn(badInputs()), rowName);

} // namespace
