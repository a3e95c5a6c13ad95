// ogg_fixture.cpp: see ogg_fixture.h.
#include "ogg_fixture.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <unistd.h>

namespace musictest {

// Builds Ogg Vorbis songs in memory from computed samples and moves their bytes to and from disk.
// The generators return float samples that `encodeOgg` turns into one complete logical stream, and
// `chain` joins such results into a longer file. A test can then decode the bytes directly or
// write them into a directory from `freshDirectory`. The functions share no state, so the only
// order is that of the data.
std::vector<unsigned char> encodeOgg(const std::vector<float>& interleaved, int channels, int rate, float quality,
                                     int serial)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    // A page only points into memory owned by `stream`, which later calls on it reuse, so its
    // bytes are copied out at once.
    auto appendPage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the headers out even when they don't fill a page, because Vorbis audio must
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    const long frames = static_cast<long>(interleaved.size() / channels);
    constexpr long kChunk = 4096;
    bool done = false;
    long at = 0;
    while (!done) {
        // 10000 frames go in as 4096, 4096 and 1808; the next pass gets 0 and marks the end.
        const long n = std::min(kChunk, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // The encoder wants one array per channel: in stereo, frame 5 of channel 1 comes from
            // index 11.
            for (long f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = interleaved[(at + f) * channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0); // end of stream
        }
        // A chunk may yield no block yet, since the encoder holds samples back to choose block
        // sizes.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here because the bitrate manager hands it out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(page);
                    // Only the page carrying the end-of-stream mark ends the outer loop, so the
                    // encoder's held-back tail is written too.
                    if (ogg_page_eos(&page) != 0)
                        done = true;
                }
            }
        }
    }

    // Teardown runs in reverse of setup; `info` goes last because `dsp` refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<float> silence(double seconds, int channels, int rate)
{
    // Truncating to whole frames before multiplying keeps every frame complete.
    return std::vector<float>(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels), 0.0f);
}

std::vector<unsigned char> chain(const std::vector<std::vector<unsigned char>>& files)
{
    std::vector<unsigned char> out;
    for (const std::vector<unsigned char>& f : files)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

std::vector<float> sine(double hz, double amplitude, double seconds, int rate)
{
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / rate));
    return s;
}

std::vector<float> clicks(const std::vector<double>& clickMs, double seconds, int rate)
{
    std::vector<float> s(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (double ms : clickMs) {
        // At 44100 Hz, 10 ms gives sample 441 and a burst of 44 samples, clipped at the signal's
        // end.
        const std::size_t first = static_cast<std::size_t>(std::llround(ms * rate / 1000.0));
        // A 1 ms burst of 4 kHz: well inside what the codec keeps.
        for (std::size_t n = 0; n < static_cast<std::size_t>(rate / 1000) && first + n < s.size(); ++n)
            s[first + n] = static_cast<float>(0.9 * std::sin(2.0 * std::numbers::pi * 4000.0 * n / rate));
    }
    return s;
}

std::string freshDirectory(const std::string& name)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    std::filesystem::path dir = base != nullptr && base[0] != '\0'
                                    ? std::filesystem::path(base)
                                    : std::filesystem::temp_directory_path() / "m3917-music-tests";
    // The process id keeps tests running in parallel apart; reusing a name within one process
    // empties the earlier directory.
    dir /= name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here, as it leaves the stream failed.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened gives an empty vector, not an exception.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace musictest
