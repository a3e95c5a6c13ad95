// zip_writer.cpp: see zip_writer.h.
#include "zip_writer.h"

#include <algorithm>
#include <array>

#include <zlib.h>

namespace {

// Builds ZIP archives and PNG images in memory by appending bytes to strings. A ZipEntry carries
// its final stored bytes, checksum and stated size, and makeZipOf writes it out twice: as a local
// header followed by the data, and as a central directory record that points back to that header.
// ZIP numbers go out low byte first through the two helpers here, which drop higher bits without a
// check; solidPng has its own helper because PNG puts the high byte first.
void put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the "PK" mark of a
// local header.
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
    // Built once, on the first call: t[i] is what eight single-bit steps make of the byte i, so
    // the loop below can take a whole byte at a time.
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
    // Starting from all ones makes leading zero bytes count; from 0 they would leave the value
    // unchanged. With the final inversion, empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string makeZip(const std::vector<ZipMember>& members)
{
    std::vector<ZipEntry> entries;
    for (const auto& [name, bytes] : members)
        entries.push_back(storedEntry(name, bytes));
    return makeZipOf(entries);
}

ZipEntry storedEntry(const std::string& name, const std::string& bytes)
{
    ZipEntry e;
    e.name = name;
    e.stored = bytes;
    e.crc = crc32Of(bytes);
    e.size = static_cast<std::uint32_t>(bytes.size());
    return e;
}

// Feeds one buffer of zeros to deflate again and again, so memory use follows the packed size, not
// `size`. ZipEntry holds the size in 32 bits, so `size` has to stay below 4 GiB.
ZipEntry deflatedZeros(const std::string& name, std::uint64_t size)
{
    ZipEntry e;
    e.name = name;
    e.method = 8;
    e.size = static_cast<std::uint32_t>(size);
    z_stream z{};
    // Negative window bits ask for raw deflate data without zlib's header and trailer, which is
    // what a ZIP member of method 8 holds.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out(1 << 16, '\0');
    uLong crc = crc32(0L, Z_NULL, 0);
    // A size of 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB, the last with Z_FINISH. Size 0
    // still makes one pass with an empty piece, so the stream gets its proper end.
    for (std::uint64_t left = size;;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= piece;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(piece));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(piece);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A full output buffer may mean that deflate holds more, so it is called again until it
        // leaves room; only the bytes it wrote are appended.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            status = deflate(&z, flush);
            e.stored.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc);
    return e;
}

ZipEntry symlinkEntry(const std::string& name, const std::string& target)
{
    ZipEntry e = storedEntry(name, target);
    // The high byte 3 says Unix, which tells a reader to take the upper half of the external
    // attributes as a file mode. Octal 0120777 is the link type 0120000 with permissions 0777; the
    // member's data is the target path.
    e.madeBy = 0x031e;
    e.externalAttributes = (0120777u) << 16;
    return e;
}

std::string makeZipOf(const std::vector<ZipEntry>& entries)
{
    std::string out;
    std::string central;
    for (const ZipEntry& e : entries) {
        // Taken before the header is appended, because the directory record has to point at the
        // header's first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // The packed length always comes from the real data, so the next header is found where it
        // should be even when e.size is false.
        const std::uint32_t stored = static_cast<std::uint32_t>(e.stored.size());

        put32(out, 0x04034b50);
        put16(out, 20); // version needed: 2.0
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0); // time 00:00
        put16(out, kDosDate);
        put32(out, e.crc);
        put32(out, stored);
        put32(out, e.size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0); // no extra field
        out += e.name;
        out += e.stored;

        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, kDosDate);
        put32(central, e.crc);
        put32(central, stored);
        put32(central, e.size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, e.externalAttributes);
        put32(central, offset);
        central += e.name;
    }
    // The directory starts where the last member ends. With no entries both are empty, and the
    // archive is just the 22-byte end record.
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    // More than 65,535 members need the ZIP64 end records, which hold the
    // real count; the classic one then says 0xFFFF.
    const bool zip64 = entries.size() > 0xFFFE;
    // 65,534 entries still use the classic record alone; from 65,535 on the count would equal the
    // 0xFFFF marker.
    if (zip64) {
        const std::uint32_t zip64End = static_cast<std::uint32_t>(out.size());
        put32(out, 0x06064b50);
        // The whole record is 56 bytes; the signature (4) and this field (8) do not count. The
        // 8-byte fields are written as a low half and a zero high half.
        put32(out, 44); // the record's size past this field
        put32(out, 0);
        put16(out, 45); // made by, needed: 4.5
        put16(out, 45);
        put32(out, 0); // this disk, the directory's disk
        put32(out, 0);
        // The entry count stands twice, for this disk and for the whole archive; with one disk
        // they are equal.
        for (int i = 0; i < 2; ++i) {
            put32(out, static_cast<std::uint32_t>(entries.size()));
            put32(out, 0);
        }
        put32(out, static_cast<std::uint32_t>(central.size()));
        put32(out, 0);
        put32(out, centralOffset);
        put32(out, 0);
        put32(out, 0x07064b50); // the locator
        put32(out, 0);
        put32(out, zip64End);
        put32(out, 0);
        put32(out, 1); // disks
    }
    const std::uint32_t count = zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0); // no comment
    return out;
}

std::string solidPng(int width, int height, bool withRows)
{
    auto u32 = [](std::string& b, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<char>(v >> shift));
    };
    // The length covers the data alone, but the checksum covers type and data, so the empty IEND
    // chunk still has a CRC to write.
    auto chunk = [&](std::string& png, const std::string& type, const std::string& data) {
        u32(png, static_cast<std::uint32_t>(data.size()));
        png += type + data;
        const std::string typed = type + data;
        u32(png, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    u32(header, static_cast<std::uint32_t>(width));
    u32(header, static_cast<std::uint32_t>(height));
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // two.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk(png, "IHDR", header);
    std::string raw;
    // Each row is a filter byte and three bytes a pixel, so 2 x 2 pixels make 14 bytes. Without
    // rows, IDAT holds a valid zlib stream of nothing.
    if (withRows)
        for (int y = 0; y < height; ++y) {
            raw.push_back('\0'); // no filter
            for (int x = 0; x < width; ++x)
                raw += "\xC8\x64\x32";
        }
    // compressBound gives the worst case; compress then overwrites packedSize with the real
    // length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}
