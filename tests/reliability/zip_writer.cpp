// zip_writer.cpp: see zip_writer.h.
#include "zip_writer.h"

#include <array>

namespace {

void put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// MS-DOS date of 1980-01-01: day 1, month 1, year 0.
constexpr std::uint32_t kDosDate = (1u << 5) | 1u;

} // namespace

std::uint32_t crc32Of(const std::string& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string makeZip(const std::vector<ZipMember>& members)
{
    std::string out;
    std::string central;
    for (const auto& [name, bytes] : members) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32Of(bytes);
        const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());

        put32(out, 0x04034b50);
        put16(out, 20);          // version needed: 2.0
        put16(out, 0);           // flags
        put16(out, 0);           // stored
        put16(out, 0);           // time 00:00
        put16(out, kDosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);           // no extra field
        out += name;
        out += bytes;

        put32(central, 0x02014b50);
        put16(central, 20);      // made by: 2.0
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(name.size()));
        put16(central, 0);       // extra
        put16(central, 0);       // comment
        put16(central, 0);       // disk
        put16(central, 0);       // internal attributes
        put32(central, 0);       // external attributes
        put32(central, offset);
        central += name;
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size()));
    put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);               // no comment
    return out;
}
