// The spectrum analyser and the song decoder, on signals made here.
#include "engine/song.h"
#include "engine/spectrum.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using lumarack::SpectrumAnalyzer;
using musictest::kRate;

namespace {

std::vector<float> analyse(const std::vector<float>& signal, std::int64_t endSample)
{
    SpectrumAnalyzer analyser;
    std::vector<float> bins(512, -1.0f);
    analyser.analyse(signal.data(), static_cast<std::int64_t>(signal.size()), endSample, bins.data(), 512);
    return bins;
}

int peakBin(const std::vector<float>& bins)
{
    return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

// The largest bin at least `distance` bins away from `bin`.
float largestAwayFrom(const std::vector<float>& bins, int bin, int distance)
{
    float worst = 0.0f;
    for (int k = 0; k < static_cast<int>(bins.size()); ++k)
        if (std::abs(k - bin) >= distance)
            worst = std::max(worst, bins[k]);
    return worst;
}

} // namespace

TEST(SpectrumAnalyzer, SineReadsItsAmplitudeInItsBin)
{
    struct Case {
        double hz;
        double amplitude;
        int bin;
        double low, high; // expected reading in the bin
    };
    const Case cases[] = {
        // Centred on a bin: exactly the amplitude.
        {23 * kRate / 1024.0, 1.0, 23, 0.99, 1.01},
        {100 * kRate / 1024.0, 0.5, 100, 0.495, 0.505},
        {400 * kRate / 1024.0, 0.25, 400, 0.247, 0.253},
        // 1 kHz lies a fifth of a bin above bin 23: the Hann window loses a
        // little between bins.
        {1000.0, 1.0, 23, 0.9, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::vector<float> s = musictest::sine(c.hz, c.amplitude, 0.5);
        const std::vector<float> bins = analyse(s, 10000);
        EXPECT_EQ(peakBin(bins), c.bin);
        EXPECT_GE(bins[c.bin], c.low);
        EXPECT_LE(bins[c.bin], c.high);
        // The window's leakage three bins away is below -34 dB.
        EXPECT_LT(largestAwayFrom(bins, c.bin, 3), 0.02 * c.amplitude);
    }
}

TEST(SpectrumAnalyzer, WindowEndsAtTheGivenSampleAndIsZeroOutsideTheSignal)
{
    // Silence with one impulse at sample 5000: it is in the window exactly
    // when the window's last sample is 5000 .. 5000 + 1023.
    std::vector<float> s(20000, 0.0f);
    s[5000] = 1.0f;
    auto energy = [&](std::int64_t end) {
        const std::vector<float> bins = analyse(s, end);
        return std::accumulate(bins.begin(), bins.end(), 0.0);
    };
    EXPECT_EQ(energy(4999), 0.0);
    EXPECT_GT(energy(5000), 0.0);
    EXPECT_GT(energy(5000 + 1022), 0.0);
    EXPECT_EQ(energy(5000 + 1024), 0.0);

    // Past the end, before the start, and no signal at all: every bin 0.
    const std::vector<float> loud = musictest::sine(1000.0, 1.0, 0.1);
    for (std::int64_t end : {std::int64_t(loud.size()), std::int64_t(loud.size()) + 5000, std::int64_t(-1)}) {
        const std::vector<float> bins = analyse(loud, end);
        EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f) << end;
    }
    SpectrumAnalyzer analyser;
    std::vector<float> bins(512, 7.0f);
    analyser.analyse(nullptr, 0, 100, bins.data(), 512);
    EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f);
}

TEST(SpectrumAnalyzer, ShortAndLongBuffersAreFilledWithoutOverrun)
{
    const std::vector<float> s = musictest::sine(1000.0, 1.0, 0.1);
    SpectrumAnalyzer analyser;
    std::vector<float> small(24, -1.0f);
    analyser.analyse(s.data(), std::int64_t(s.size()), 3000, small.data(), 24);
    EXPECT_GT(small[23], 0.9f);
    std::vector<float> large(600 + 1, -1.0f);
    analyser.analyse(s.data(), std::int64_t(s.size()), 3000, large.data(), 600);
    EXPECT_GT(large[23], 0.9f);
    for (int k = 512; k < 600; ++k)
        EXPECT_EQ(large[k], 0.0f);
    EXPECT_EQ(large[600], -1.0f);
}

TEST(DecodeSong, StereoOggDecodesToItsSamplesAndMonoMix)
{
    // Left a 1 kHz sine, right silent: the mono mix is half the sine.
    const std::vector<float> left = musictest::sine(1000.0, 0.8, 1.0);
    std::vector<float> stereo(left.size() * 2, 0.0f);
    for (std::size_t i = 0; i < left.size(); ++i)
        stereo[2 * i] = left[i];
    const std::vector<unsigned char> ogg = musictest::encodeOgg(stereo, 2);

    lumarack::Song song;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error)) << error;
    EXPECT_EQ(song.sampleRate, kRate);
    EXPECT_EQ(song.channels, 2);
    EXPECT_EQ(song.frames(), std::int64_t(left.size()));
    EXPECT_NEAR(song.lengthMs(), 1000.0, 0.1);
    ASSERT_EQ(song.interleaved.size(), left.size() * 2);

    const std::vector<float> bins = analyse(song.mono, 30000);
    EXPECT_EQ(peakBin(bins), 23);
    EXPECT_NEAR(bins[23], 0.4 * 0.97, 0.03);
    float rightPeak = 0.0f;
    for (std::size_t i = 1; i < song.interleaved.size(); i += 2)
        rightPeak = std::max(rightPeak, std::abs(float(song.interleaved[i])));
    EXPECT_LT(rightPeak, 0.01f * 32768.0f);
}

TEST(DecodeSong, RejectsWhatIsNotVorbis)
{
    const std::vector<unsigned char> ogg = musictest::encodeOgg(musictest::sine(440.0, 0.5, 0.5), 1);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> truncated(ogg.begin(), ogg.begin() + 200);
    std::vector<unsigned char> text{'n', 'o', 't', ' ', 'o', 'g', 'g'};
    const Case cases[] = {{"empty", {}}, {"text", text}, {"cut inside the headers", truncated}};
    for (const Case& c : cases) {
        lumarack::Song song;
        song.sampleRate = 1; // must be emptied
        std::string error;
        EXPECT_FALSE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name;
        EXPECT_TRUE(song.empty()) << c.name;
        EXPECT_EQ(song.sampleRate, 0) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(DecodeSong, KeepsWhatDecodesOfADamagedStreamAndSaysWhy)
{
    const std::vector<unsigned char> ogg = musictest::encodeOgg(musictest::sine(440.0, 0.5, 20.0), 1);
    std::vector<unsigned char> cut(ogg.begin(), ogg.begin() + ogg.size() * 2 / 5);
    std::vector<unsigned char> flipped = ogg;
    for (std::size_t k = ogg.size() / 2; k < ogg.size() / 2 + 64; ++k)
        flipped[k] ^= 0x5a;
    struct Case {
        const char* name;
        const std::vector<unsigned char>& bytes;
        const char* damage; // what the reason starts with; "" for a whole stream
    };
    const Case cases[] = {
        {"whole", ogg, ""},
        {"cut short", cut, "the file is cut short after "},
        {"damaged page", flipped, "a damaged page ends the decoding after "},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        std::string error;
        ASSERT_TRUE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name << ": " << error;
        EXPECT_TRUE(song.damage.starts_with(c.damage)) << c.name << ": " << song.damage;
        EXPECT_EQ(song.damage.empty(), *c.damage == '\0') << c.name;
        EXPECT_GT(song.lengthMs(), 4000.0) << c.name << ": what decoded is kept";
    }
}

TEST(DecodeSong, RefusesACommentHeaderWhoseLengthsOverrunItsPacket)
{
    // libvorbis writes the comment header as: 0x03 "vorbis", the vendor
    // length and string, the number of comments (0 here), a framing byte;
    // the setup header follows in the same page. Each case damages one field.
    const std::vector<unsigned char> ogg = musictest::encodeOgg(musictest::sine(440.0, 0.5, 0.5), 1);
    const unsigned char magic[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto header = std::search(ogg.begin(), ogg.end(), std::begin(magic), std::end(magic));
    ASSERT_NE(header, ogg.end());
    const std::size_t vendorAt = static_cast<std::size_t>(header - ogg.begin()) + 7;
    const std::uint32_t vendorLength = ogg[vendorAt] | ogg[vendorAt + 1] << 8 | ogg[vendorAt + 2] << 16;
    const std::size_t countAt = vendorAt + 4 + vendorLength;
    ASSERT_EQ(ogg[countAt], 0);

    auto with = [&](std::size_t at, std::uint32_t value) {
        std::vector<unsigned char> b = ogg;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"vendor string past the packet", with(vendorAt, 0x7ffffff0u)},
        {"more comments than the packet holds", with(countAt, 0x00100000u)},
        // One comment: its length is read from the framing byte and the setup
        // header's first bytes, far more than is left.
        {"a comment longer than the packet", with(countAt, 1)},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        std::string error;
        EXPECT_FALSE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name;
        EXPECT_EQ(error, "its comment header is damaged") << c.name;
    }
    lumarack::Song song;
    std::string error;
    EXPECT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error)) << error;
}
