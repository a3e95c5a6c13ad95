// zip_writer.h: ZIP archives for tests, written in memory: stored (not
// compressed) members in the order given, 1980-01-01 00:00 on every member,
// nothing else. Enough for the engine to open, and small enough to read in
// one go. Also the one checksum a ZIP needs, CRC-32. For hostile archives,
// makeZipOf writes members exactly as described, however false their sizes,
// flags and kinds are.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ZipMember = std::pair<std::string, std::string>; // name, bytes

std::uint32_t crc32Of(const std::string& bytes);

// The whole archive's bytes.
std::string makeZip(const std::vector<ZipMember>& members);

// One member as it stands in the archive: `stored` are the bytes after the
// local header; everything else is written as given, true or not.
struct ZipEntry {
    std::string name;
    std::string stored;
    std::uint16_t method = 0; // 0 stored, 8 deflated, ...
    std::uint16_t flags = 0;  // bit 0: encrypted
    std::uint32_t crc = 0;
    std::uint32_t size = 0;               // the uncompressed size it states
    std::uint16_t madeBy = 20;            // 0x031e: made on Unix
    std::uint32_t externalAttributes = 0; // on Unix: the mode << 16
};

// A stored member, true in every field.
ZipEntry storedEntry(const std::string& name, const std::string& bytes);
// A deflated member of `size` zero bytes, true in every field, made without
// holding them: 1 GB of zeros deflates to about 1 MB.
ZipEntry deflatedZeros(const std::string& name, std::uint64_t size);
// A stored symbolic link to `target`, as Info-ZIP writes one on Unix.
ZipEntry symlinkEntry(const std::string& name, const std::string& target);

std::string makeZipOf(const std::vector<ZipEntry>& entries);

// A PNG of one colour (200, 100, 50), its rows in zlib's stored form; with
// `withRows` false only the header says how large it is, so a 16384 x 16384
// image costs 100 bytes.
std::string solidPng(int width, int height, bool withRows = true);
