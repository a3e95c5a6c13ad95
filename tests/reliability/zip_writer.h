// zip_writer.h: ZIP archives for tests, written in memory: stored (not
// compressed) members in the order given, 1980-01-01 00:00 on every member,
// nothing else. Enough for PhysFS to open, and small enough to read in one go.
// Also the one checksum a ZIP needs, CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ZipMember = std::pair<std::string, std::string>;   // name, bytes

std::uint32_t crc32Of(const std::string& bytes);

// The whole archive's bytes.
std::string makeZip(const std::vector<ZipMember>& members);
