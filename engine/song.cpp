// song.cpp: see song.h.
#include "engine/song.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace lumarack {

namespace {

// Whether the bytes end with a whole Ogg page that closes the stream (its
// end-of-stream flag set). A download cut short ends inside a page, or after
// a page that is not the last.
bool endsWithLastPage(const unsigned char* bytes, std::size_t size)
{
    constexpr std::size_t kHeader = 27;
    if (size < kHeader)
        return false;
    for (std::size_t at = size - kHeader + 1; at-- > 0;) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S' ||
            bytes[at + 4] != 0)
            continue;
        const std::size_t segments = bytes[at + 26];
        if (at + kHeader + segments > size)
            return false;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += bytes[at + kHeader + i];
        const bool whole = at + kHeader + segments + body == size;
        const bool endOfStream = (bytes[at + 5] & 0x04) != 0;
        return whole && endOfStream;
    }
    return false;
}

// The stream's second packet, its comment header, reassembled from the Ogg
// pages as far as the file holds it. False when the pages before it do not
// read as Ogg pages; the decoder then gives its own verdict.
bool readCommentPacket(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& packet)
{
    constexpr std::size_t kHeader = 27;
    int packetIndex = 0;
    std::size_t at = 0;
    while (at + kHeader <= size) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0)
            return false;
        const std::size_t segments = bytes[at + 26];
        if (at + kHeader + segments > size)
            break;
        std::size_t body = at + kHeader + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t lace = bytes[at + kHeader + i];
            if (packetIndex == 1 && body < size)
                packet.insert(packet.end(), bytes + body, bytes + std::min(body + lace, size));
            body += lace;
            if (lace < 255 && ++packetIndex == 2)
                return true;
        }
        at = body;
    }
    return packetIndex == 1;
}

// Whether the lengths a comment header declares (vendor string, number of
// comments, each comment) fit in the packet that holds them. The system's
// stb_vorbis 1.22 believes them: a damaged length of about 2^31 made it
// allocate that much and read on byte by byte for seconds, and a count larger
// than what follows made it free pointers it never set.
bool commentLengthsFit(const std::vector<unsigned char>& packet)
{
    static const unsigned char kMagic[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    if (packet.size() < sizeof kMagic || std::memcmp(packet.data(), kMagic, sizeof kMagic) != 0)
        return true; // not a comment header: the decoder refuses it itself
    std::size_t at = sizeof kMagic;
    // Reads the next 32-bit little-endian field; false when the packet ends first.
    auto next = [&](std::uint32_t& value) {
        if (packet.size() - at < 4)
            return false;
        value = static_cast<std::uint32_t>(packet[at]) | static_cast<std::uint32_t>(packet[at + 1]) << 8 |
                static_cast<std::uint32_t>(packet[at + 2]) << 16 | static_cast<std::uint32_t>(packet[at + 3]) << 24;
        at += 4;
        return true;
    };
    std::uint32_t length = 0;
    if (!next(length) || length > packet.size() - at)
        return false; // the vendor string
    at += length;
    std::uint32_t count = 0;
    if (!next(count) || count > (packet.size() - at) / 4)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!next(length) || length > packet.size() - at)
            return false;
        at += length;
    }
    return true;
}

// The stream's length in frames as its last page states it, 0 if unknown.
long statedFrames(const unsigned char* bytes, std::size_t size)
{
    int openError = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(bytes, static_cast<int>(size), &openError, nullptr);
    if (vorbis == nullptr)
        return 0;
    const unsigned int frames = stb_vorbis_stream_length_in_samples(vorbis);
    stb_vorbis_close(vorbis);
    return static_cast<long>(frames);
}

std::string describeDamage(const unsigned char* bytes, std::size_t size, long decodedFrames, int rate)
{
    char text[160];
    const double decodedSeconds = static_cast<double>(decodedFrames) / rate;
    if (!endsWithLastPage(bytes, size)) {
        std::snprintf(text, sizeof text, "the file is cut short after %.1f s", decodedSeconds);
        return text;
    }
    const long stated = statedFrames(bytes, size);
    if (stated > decodedFrames) {
        std::snprintf(text, sizeof text, "a damaged page ends the decoding after %.1f s of %.1f s", decodedSeconds,
                      static_cast<double>(stated) / rate);
        return text;
    }
    return {};
}

} // namespace

bool decodeSong(const unsigned char* bytes, std::size_t size, Song& song, std::string& error)
{
    song = Song{};
    if (bytes == nullptr || size == 0) {
        error = "the file is empty";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "the file is too large";
        return false;
    }
    std::vector<unsigned char> comments;
    if (readCommentPacket(bytes, size, comments) && !commentLengthsFit(comments)) {
        error = "its comment header is damaged";
        return false;
    }
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(bytes, static_cast<int>(size), &channels, &rate, &samples);
    if (frames < 0 || samples == nullptr) {
        std::free(samples);
        error = "not an Ogg Vorbis stream";
        return false;
    }
    if (frames == 0 || channels <= 0 || rate <= 0) {
        std::free(samples);
        error = "no samples";
        return false;
    }

    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    song.sampleRate = rate;
    song.channels = channels;
    song.interleaved.assign(samples, samples + count);
    std::free(samples);

    song.mono.resize(static_cast<std::size_t>(frames));
    const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
    for (std::size_t f = 0; f < song.mono.size(); ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += song.interleaved[f * channels + c];
        song.mono[f] = static_cast<float>(sum) * scale;
    }
    song.damage = describeDamage(bytes, size, frames, rate);
    return true;
}

} // namespace lumarack
