// A data archive with something before the ZIP: a self-extracting archive is
// a script or a program with the ZIP appended, its offsets counting either
// from the ZIP's own start (the parts joined with cat) or from the file's
// (rewritten, as zip -A does). Both are read as the ZIP alone would be,
// stored and deflated members, ZIP64 records too; what is not a ZIP after
// all is still refused.
#include "engine/archive.h"
#include "engine/internal.h"

#include "child_process.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

std::uint64_t get(const std::string& b, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(b[at + i]);
    return value;
}

void set(std::string& b, std::size_t at, int bytes, std::uint64_t value)
{
    for (int i = 0; i < bytes; ++i, value >>= 8)
        b[at + i] = static_cast<char>(value & 0xFF);
}

void append(std::string& b, int bytes, std::uint64_t value)
{
    b.append(bytes, '\0');
    set(b, b.size() - bytes, bytes, value);
}

// The archives makeZipOf writes end with a 22-byte end record, no comment.
constexpr std::size_t kEndRecord = 22;

// The same ZIP with ZIP64 end records before its end record, whose fields
// then say "see the ZIP64 record", as a ZIP64 writer leaves them.
std::string asZip64(const std::string& zip)
{
    const std::size_t end = zip.size() - kEndRecord;
    const std::uint64_t entries = get(zip, end + 10, 2);
    const std::uint64_t cdSize = get(zip, end + 12, 4);
    const std::uint64_t cdOffset = get(zip, end + 16, 4);
    std::string out = zip.substr(0, end);
    const std::uint64_t end64 = out.size();
    append(out, 4, 0x06064b50);
    append(out, 8, 44);
    append(out, 2, 45);
    append(out, 2, 45);
    append(out, 4, 0);
    append(out, 4, 0);
    append(out, 8, entries);
    append(out, 8, entries);
    append(out, 8, cdSize);
    append(out, 8, cdOffset);
    append(out, 4, 0x07064b50);
    append(out, 4, 0);
    append(out, 8, end64);
    append(out, 4, 1);
    std::string record = zip.substr(end);
    set(record, 8, 2, 0xFFFF);
    set(record, 10, 2, 0xFFFF);
    set(record, 12, 4, 0xFFFFFFFF);
    set(record, 16, 4, 0xFFFFFFFF);
    return out + record;
}

// `prefix` and the ZIP, its offsets moved to count from the file's start.
std::string withOffsetsFromFileStart(const std::string& prefix, const std::string& zip)
{
    std::string moved = zip;
    const std::size_t end = zip.size() - kEndRecord;
    const std::uint64_t entries = get(zip, end + 10, 2);
    const std::uint64_t cdOffset = get(zip, end + 16, 4);
    std::size_t at = cdOffset;
    for (std::uint64_t i = 0; i < entries; ++i) {
        set(moved, at + 42, 4, get(zip, at + 42, 4) + prefix.size());
        at += 46 + get(zip, at + 28, 2) + get(zip, at + 30, 2) + get(zip, at + 32, 2);
    }
    set(moved, end + 16, 4, cdOffset + prefix.size());
    return prefix + moved;
}

// About 100 kB of shell script, as a self-extracting archive begins.
std::string scriptPrefix()
{
    std::string script = "#!/bin/sh\n# self-extracting data\nexec unzip -o \"$0\" -d \"${1:-.}\"\n";
    while (script.size() < 100 * 1024)
        script += "# " + std::string(70, 'x') + "\n";
    return script;
}

std::string songBytes()
{
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>((i * 7919) >> 3));
    return bytes;
}

const std::string kProgram = "void main() { gl_FragColor = vec4(1.0); }\n";

std::string sampleZip()
{
    return makeZipOf({storedEntry("raymarch.glsl", kProgram), storedEntry("song1.ogg", songBytes()),
                      deflatedZeros("zeros.bin", 1 << 20)});
}

struct Layout {
    const char* label;
    std::function<std::string()> bytes;
};

class SelfExtractingZip : public ::testing::TestWithParam<Layout> {};

TEST_P(SelfExtractingZip, IsReadAsTheZipItHolds)
{
    const std::string dir = makeScratchDir("self-extracting");
    const std::string path = dir + "/data.pak";
    ASSERT_TRUE(writeWholeFile(path, GetParam().bytes()));
    lumarack::setArchiveOverride(path.c_str());
    std::string problem;
    ASSERT_TRUE(lumarack::detail::openArchive("data.pak", problem)) << problem;

    std::vector<unsigned char> bytes;
    struct Member {
        const char* name;
        std::string bytes;
    };
    const Member members[] = {
        {"raymarch.glsl", kProgram}, {"song1.ogg", songBytes()}, {"zeros.bin", std::string(1 << 20, '\0')}};
    for (const Member& member : members) {
        EXPECT_TRUE(lumarack::detail::readArchiveFile(member.name, 2 << 20, bytes, problem))
            << member.name << ": " << problem;
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == member.bytes) << member.name;
    }
    lumarack::detail::closeArchive();
    lumarack::setArchiveOverride(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SelfExtractingZip,
                         ::testing::Values(Layout{"plain", [] { return sampleZip(); }},
                                           Layout{"script_then_zip", [] { return scriptPrefix() + sampleZip(); }},
                                           Layout{"script_then_zip_offsets_from_file_start",
                                                  [] { return withOffsetsFromFileStart(scriptPrefix(), sampleZip()); }},
                                           Layout{"zip64", [] { return asZip64(sampleZip()); }},
                                           Layout{"script_then_zip64",
                                                  [] { return scriptPrefix() + asZip64(sampleZip()); }},
                                           Layout{"one_byte_then_zip", [] { return "#" + sampleZip(); }}),
                         [](const auto& info) { return std::string(info.param.label); });

// Bytes before an end record that does not lead to a central directory are
// no ZIP, whatever their end looks like.
TEST(SelfExtractingZipRefused, WhenNoCentralDirectoryIsWhereTheEndRecordPutsIt)
{
    const std::string zip = sampleZip();
    const std::string noDirectory = scriptPrefix() + zip.substr(zip.size() - kEndRecord);
    const std::string cases[] = {noDirectory, scriptPrefix() + zip.substr(0, zip.size() - 10)};
    const std::string dir = makeScratchDir("self-extracting");
    for (const std::string& bytes : cases) {
        const std::string path = dir + "/data.pak";
        ASSERT_TRUE(writeWholeFile(path, bytes));
        std::string problem;
        EXPECT_FALSE(lumarack::checkArchive(path.c_str(), problem));
        EXPECT_NE(problem.find("could not be opened"), std::string::npos) << problem;
    }
}

} // namespace
