// song.cpp: see song.h.
#include "engine/song.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// Where each chained stream of the file begins. A chained file is several
// Vorbis streams one after another, each starting with a page that has the
// beginning-of-stream flag; the decoder reads only the first. The pages are
// walked by their stated lengths; where the walk meets bytes that are not a
// page, it goes on at the next "OggS", as a decoder resynchronises. Streams
// multiplexed at the start (several beginning pages in a row) count as one.
std::vector<std::size_t> streamStarts(const unsigned char* bytes, std::size_t size)
{
    constexpr std::size_t kHeader = 27;
    std::vector<std::size_t> starts{0};
    bool previousBegins = true;
    std::size_t at = 0;
    while (at + kHeader <= size) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0) {
            const void* next = memmem(bytes + at + 1, size - at - 1, "OggS", 4);
            if (next == nullptr)
                break;
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - bytes);
            continue;
        }
        const std::size_t segments = bytes[at + 26];
        if (at + kHeader + segments > size)
            break;
        std::size_t end = at + kHeader + segments;
        for (std::size_t i = 0; i < segments; ++i)
            end += bytes[at + kHeader + i];
        if (end > size)
            break;
        const bool begins = (bytes[at + 5] & 0x02) != 0;
        if (begins && !previousBegins) {
            starts.push_back(at);
            // One past the limit tells that there are more; the rest is
            // not looked at.
            if (starts.size() > static_cast<std::size_t>(kMaxSongStreams))
                break;
        }
        previousBegins = begins;
        at = end;
    }
    return starts;
}

// One chained stream opened for decoding; closed with the object.
struct Stream {
    stb_vorbis* vorbis = nullptr;
    ~Stream()
    {
        if (vorbis != nullptr)
            stb_vorbis_close(vorbis);
    }
};

// Opens the stream in the bytes; null with the reason when it does not open.
stb_vorbis* openStream(const unsigned char* bytes, std::size_t size, std::string& error)
{
    std::vector<unsigned char> comments;
    if (readCommentPacket(bytes, size, comments) && !commentLengthsFit(comments)) {
        error = "its comment header is damaged";
        return nullptr;
    }
    int openError = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(bytes, static_cast<int>(size), &openError, nullptr);
    if (vorbis == nullptr)
        error = "not an Ogg Vorbis stream";
    return vorbis;
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

// "12.5 s" for a short stretch, "10 min" or "12.5 min" for a longer one,
// "6.0 h" for hours.
std::string duration(double value)
{
    if (value < 120.0)
        return seconds(value);
    char text[32];
    if (value >= 7200.0) {
        std::snprintf(text, sizeof text, "%.1f h", value / 3600.0);
        return text;
    }
    const double minutes = value / 60.0;
    if (minutes == std::floor(minutes))
        std::snprintf(text, sizeof text, "%.0f min", minutes);
    else
        std::snprintf(text, sizeof text, "%.1f min", minutes);
    return text;
}

std::string format(int rate, int channels)
{
    return std::to_string(rate) + " Hz " +
           (channels == 1   ? std::string("mono")
            : channels == 2 ? std::string("stereo")
                            : std::to_string(channels) + " channels");
}

// What the file states it holds in all: the chained streams' last pages
// summed, in frames at `rate`. 0 when no stream states it.
std::int64_t statedFrames(const unsigned char* bytes, std::size_t size, const std::vector<std::size_t>& starts)
{
    std::int64_t total = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
        std::string ignored;
        Stream stream{openStream(bytes + starts[i], end - starts[i], ignored)};
        if (stream.vorbis == nullptr)
            break;
        total += stb_vorbis_stream_length_in_samples(stream.vorbis);
    }
    return total;
}

} // namespace

bool decodeSong(const unsigned char* bytes, std::size_t size, Song& song, std::string& error, double untilSeconds)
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
    std::vector<std::size_t> starts = streamStarts(bytes, size);
    // Past the limit: the streams before it decode, each up to where the
    // next begins.
    const bool tooManyStreams = starts.size() > static_cast<std::size_t>(kMaxSongStreams);
    const std::size_t decodedStreams = tooManyStreams ? static_cast<std::size_t>(kMaxSongStreams) : starts.size();

    // The most frames kept, known once the first stream tells its format.
    std::int64_t limit = 0;
    bool atLengthLimit = false; // `limit` is the length limit, not the caller's end
    std::vector<std::int16_t> piece;
    for (std::size_t i = 0; i < decodedStreams; ++i) {
        const bool last = i + 1 == starts.size();
        const unsigned char* streamBytes = bytes + starts[i];
        const std::size_t streamSize = (last ? size : starts[i + 1]) - starts[i];
        const double startSeconds =
            song.sampleRate > 0 ? double(song.interleaved.size()) / song.channels / song.sampleRate : 0.0;
        std::string problem;
        Stream stream{openStream(streamBytes, streamSize, problem)};
        if (stream.vorbis == nullptr) {
            if (i == 0) {
                error = problem;
                return false;
            }
            song.damage = "the chained stream from " + seconds(startSeconds) + " on does not decode (" + problem + ")";
            break;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(stream.vorbis);
        const int rate = static_cast<int>(std::min<unsigned>(info.sample_rate, INT_MAX));
        if (i == 0) {
            if (info.channels <= 0 || rate <= 0) {
                error = "no samples";
                return false;
            }
            if (rate < kMinSongRate || rate > kMaxSongRate) {
                error = "its sample rate, " + std::to_string(info.sample_rate) + " Hz, is outside " +
                        std::to_string(kMinSongRate) + " to " + std::to_string(kMaxSongRate) + " Hz";
                return false;
            }
            song.sampleRate = rate;
            song.channels = info.channels;
            const std::int64_t byLength = std::int64_t{kMaxSongSeconds} * rate;
            const std::int64_t bySamples = kMaxSongSamples / info.channels;
            limit = std::min(byLength, bySamples);
            atLengthLimit = true;
            if (untilSeconds >= 0.0) {
                const double wanted = std::ceil(untilSeconds * rate) + 1.0;
                if (wanted < static_cast<double>(limit)) {
                    limit = static_cast<std::int64_t>(wanted);
                    atLengthLimit = false;
                }
            }
            // Room for what the stream states, within the limit, so that the
            // samples are not copied over and over as they grow.
            const std::int64_t stated = stb_vorbis_stream_length_in_samples(stream.vorbis);
            song.interleaved.reserve(static_cast<std::size_t>(std::min(stated, limit)) * info.channels);
        } else if (rate != song.sampleRate || info.channels != song.channels) {
            song.cutOff = "holds chained streams of different formats: the one from " + seconds(startSeconds) +
                          " on is " + format(rate, info.channels) + ", unlike the " +
                          format(song.sampleRate, song.channels) + " before it; only the first " +
                          seconds(startSeconds) + " play, then silence";
            break;
        }

        // Frame by frame (at most 4096 samples per channel each), kept up to
        // the limit: the decoding stops there, however long the stream is.
        const int channels = song.channels;
        piece.resize(static_cast<std::size_t>(channels) * 4096);
        std::int64_t decoded = 0;
        bool stopped = false;
        for (;;) {
            const int n = stb_vorbis_get_frame_short_interleaved(stream.vorbis, channels, piece.data(),
                                                                 static_cast<int>(piece.size()));
            if (n <= 0)
                break;
            const std::int64_t have = static_cast<std::int64_t>(song.interleaved.size()) / channels;
            const std::int64_t take = std::min<std::int64_t>(n, limit - have);
            song.interleaved.insert(song.interleaved.end(), piece.begin(), piece.begin() + take * channels);
            decoded += take;
            if (take < n) {
                stopped = true;
                break;
            }
        }
        ++song.streams;
        if (stopped) {
            if (atLengthLimit) {
                const std::int64_t stated = statedFrames(bytes, size, starts);
                const double limitSeconds = static_cast<double>(limit) / song.sampleRate;
                song.cutOff = (stated > limit ? "lasts " + duration(static_cast<double>(stated) / song.sampleRate) +
                                                    ", longer than"
                                              : std::string("is longer than")) +
                              " the " + duration(limitSeconds) + " a song may last" +
                              (limit < std::int64_t{kMaxSongSeconds} * song.sampleRate
                                   ? " at " + format(song.sampleRate, song.channels)
                                   : std::string()) +
                              ": only its first " + duration(limitSeconds) + " are decoded and play";
            } else {
                song.partial = true;
            }
            break;
        }
        const double endSeconds = startSeconds + static_cast<double>(decoded) / song.sampleRate;
        if (last && !endsWithLastPage(streamBytes, streamSize)) {
            song.damage = "the file is cut short after " + seconds(endSeconds);
            break;
        }
        const std::int64_t stated = stb_vorbis_stream_length_in_samples(stream.vorbis);
        if (stated > decoded) {
            song.damage = "a damaged page ends the decoding after " + seconds(endSeconds) + " of " +
                          seconds(startSeconds + static_cast<double>(stated) / song.sampleRate);
            break;
        }
    }
    if (tooManyStreams && song.streams == kMaxSongStreams && song.cutOff.empty() && song.damage.empty() &&
        !song.partial) {
        const double played =
            song.sampleRate > 0 ? double(song.interleaved.size()) / song.channels / song.sampleRate : 0.0;
        song.cutOff = "holds more than " + std::to_string(kMaxSongStreams) + " chained streams: only the first " +
                      std::to_string(kMaxSongStreams) + " (" + seconds(played) + ") play, then silence";
    }

    if (song.interleaved.empty()) {
        song = Song{};
        error = "no samples";
        return false;
    }
    const std::size_t frames = song.interleaved.size() / static_cast<std::size_t>(song.channels);
    const int channels = song.channels;
    song.mono.resize(frames);
    const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += song.interleaved[f * channels + c];
        song.mono[f] = static_cast<float>(sum) * scale;
    }
    return true;
}

} // namespace lumarack
