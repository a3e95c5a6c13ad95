/*
 * Writes a finished stereo buffer to disk, either as Ogg Vorbis or as a 16-bit WAV excerpt. The
 * Ogg path pushes samples through a chain in which each stage may hold data back: analysis buffer,
 * blocks, packets, pages, file. Each stage is therefore drained in a loop before more input goes
 * in. The WAV path computes its sizes first and writes straight through. Both report failure as
 * false, and the file handle closes itself on every return.
 */
#include "content/song/encode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <vorbis/vorbisenc.h>

namespace song {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A page counts as written only if header and body both went out in full; a short write returns
// false and ends the encoding loops.
bool writePage(std::FILE* f, const ogg_page& page)
{
    return std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), f) ==
               static_cast<std::size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), f) ==
               static_cast<std::size_t>(page.body_len);
}

// Bytes are split by hand, low byte first as WAV requires, so the result doesn't depend on the
// machine's byte order. Write errors aren't returned here; the stream remembers them for
// writeWav's final ferror.
void put16(std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, std::uint32_t v)
{
    put16(f, static_cast<std::uint16_t>(v));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

bool writeOgg(const std::string& path, const Stereo& s, float quality)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "M3917");
    vorbis_comment_add_tag(&vc, "ARTIST", "M3917");

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4d393137); // fixed serial: same input, same bytes

    bool ok = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing forces out even a partly filled page, because Vorbis wants the first audio packet
    // to begin on a fresh page after the three headers.
    while (ok && ogg_stream_flush(&os, &page) != 0)
        ok = writePage(f.get(), page);

    constexpr std::size_t kChunk = 1024;
    std::size_t pos = 0;
    bool eos = false;
    while (ok && !eos) {
        // pos never passes the size, so the subtraction can't wrap. 2500 frames go in as 1024,
        // 1024 and 452, and the next round gets 0.
        const std::size_t n = std::min(kChunk, s.size() - pos);
        if (n == 0) {
            // Zero frames tells the encoder that the input has ended, which makes it release its
            // last blocks and mark the final packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The library owns this buffer, so it is requested anew for each chunk, filled, and
            // then committed with the count actually written.
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(s.l.begin() + static_cast<std::ptrdiff_t>(pos),
                      s.l.begin() + static_cast<std::ptrdiff_t>(pos + n), buf[0]);
            std::copy(s.r.begin() + static_cast<std::ptrdiff_t>(pos),
                      s.r.begin() + static_cast<std::ptrdiff_t>(pos + n), buf[1]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // A chunk may complete no block or several, since block sizes are the encoder's choice.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                // Unlike a flush, pageout yields a page only once enough data has gathered or the
                // stream ends.
                while (ok && ogg_stream_pageout(&os, &page) != 0) {
                    ok = writePage(f.get(), page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything is out; make sure the last page is written.
            while (ok && ogg_stream_flush(&os, &page) != 0)
                ok = writePage(f.get(), page);
            eos = true;
        }
    }

    // Teardown runs in reverse order of setup; vi goes last because the encoder state refers to
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // The closer discards fclose's result, so buffered bytes are flushed here, where a full disk
    // can still be reported.
    return ok && std::fflush(f.get()) == 0;
}

bool writeWav(const std::string& path, const Stereo& s, std::size_t from, std::size_t to)
{
    // The order matters: to is limited first, then from to it. With 1000 frames, 1200..5000
    // becomes 1000..1000, a valid file with no samples.
    to = std::min(to, s.size());
    from = std::min(from, to);
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    const auto frames = static_cast<std::uint32_t>(to - from);
    std::fwrite("RIFF", 1, 4, f.get());
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. A frame is 4 bytes, two channels of 16 bits.
    put32(f.get(), 36 + frames * 4);
    std::fwrite("WAVEfmt ", 1, 8, f.get());
    put32(f.get(), 16);
    put16(f.get(), 1);
    put16(f.get(), 2);
    put32(f.get(), kRate);
    put32(f.get(), kRate * 4);
    put16(f.get(), 4);
    put16(f.get(), 16);
    std::fwrite("data", 1, 4, f.get());
    put32(f.get(), frames * 4);
    for (std::size_t i = from; i < to; ++i) {
        for (float v : {s.l[i], s.r[i]}) {
            // Without the clamp, 1.2 would scale to about 39320 and wrap to a negative sample,
            // heard as a loud click.
            const long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
            put16(f.get(), static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
        }
    }
    return std::fflush(f.get()) == 0 && !std::ferror(f.get());
}

} // namespace song
