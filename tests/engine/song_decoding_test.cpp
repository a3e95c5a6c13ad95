// decodeSong's bounds and its chained streams: how much of a file is decoded
// (the length limit, the samples limit, a caller's end) and how several Vorbis
// streams one after another in one file play. Songs are encoded here, small:
// silence at a low rate and quality reaches the limits in a few kilobytes.
#include "engine/song.h"
#include "engine/spectrum.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using musictest::kRate;

namespace {

// The spectrum bin (of 512, rate / 1024 apart) that is loudest in the mono
// mix over the 1024 samples ending at `endSample`.
int peakBinAt(const lumarack::Song& song, std::int64_t endSample)
{
    lumarack::SpectrumAnalyzer analyser;
    std::vector<float> bins(512, 0.0f);
    analyser.analyse(song.mono.data(), song.frames(), endSample, bins.data(), 512);
    return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

std::vector<unsigned char> silentOgg(double seconds, int channels, int rate, int serial = 3917)
{
    return musictest::encodeOgg(musictest::silence(seconds, channels, rate), channels, rate, 0.0f, serial);
}

std::vector<unsigned char> sineOgg(double hz, double seconds, int rate = kRate, int serial = 3917)
{
    return musictest::encodeOgg(musictest::sine(hz, 0.5, seconds, rate), 1, rate, 0.9f, serial);
}

// One Ogg page that begins a stream of another codec: what follows a Vorbis
// stream in a chained file that is not Vorbis.
std::vector<unsigned char> foreignStreamPage()
{
    std::vector<unsigned char> page = {'O', 'g', 'g', 'S', 0, 0x02};
    page.insert(page.end(), 8, 0);         // granule position
    page.insert(page.end(), {7, 0, 0, 0}); // serial
    page.insert(page.end(), 4, 0);         // sequence
    page.insert(page.end(), 4, 0);         // checksum
    const std::vector<unsigned char> head = {'O',  'p', 'u',  's',  'H', 'e', 'a', 'd', 1, 2,
                                             0x38, 1,   0x80, 0xbb, 0,   0,   0,   0,   0};
    page.push_back(1); // one segment
    page.push_back(static_cast<unsigned char>(head.size()));
    page.insert(page.end(), head.begin(), head.end());
    return page;
}

TEST(SongLength, DecodingStopsAtTheLimitsWhateverTheFileHolds)
{
    constexpr int kLow = 8000; // a low rate keeps ten minutes small and quick
    const std::int64_t tenMinutes = std::int64_t{lumarack::kMaxSongSeconds} * kLow;
    // 8 channels at 96 kHz: the samples limit comes first, at 75 s.
    const std::int64_t bySamples = lumarack::kMaxSongSamples / 8;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::int64_t frames; // what is decoded
        const char* cutOff;  // what the reason holds; "" when there is none
    };
    const Case cases[] = {
        {"exactly ten minutes", silentOgg(600.0, 1, kLow), tenMinutes, ""},
        {"eleven minutes", silentOgg(660.0, 1, kLow), tenMinutes,
         "lasts 11 min, longer than the 10 min a song may last: only its first 10 min are decoded and play"},
        {"six and six minutes, chained", musictest::chain({silentOgg(360.0, 2, kLow), silentOgg(360.0, 2, kLow, 4)}),
         tenMinutes, "lasts 12 min, longer than the 10 min a song may last"},
        {"76 s of 8 channels at 96 kHz", silentOgg(76.0, 8, 96000), bySamples,
         "lasts 76.0 s, longer than the 75.0 s a song may last at 96000 Hz 8 channels: only its first 75.0 s"},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        std::string error;
        ASSERT_TRUE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name << ": " << error;
        EXPECT_EQ(song.frames(), c.frames) << c.name;
        EXPECT_EQ(static_cast<std::int64_t>(song.interleaved.size()), c.frames * song.channels) << c.name;
        EXPECT_TRUE(song.cutOff.starts_with(c.cutOff)) << c.name << ": " << song.cutOff;
        EXPECT_EQ(song.cutOff.empty(), *c.cutOff == '\0') << c.name << ": " << song.cutOff;
        EXPECT_TRUE(song.damage.empty()) << c.name << ": " << song.damage;
        EXPECT_FALSE(song.partial) << c.name;
    }
}

TEST(SongLength, RatesNoCardOrEncoderTakesAreRefused)
{
    // The identification header: 0x01 "vorbis", version (4 bytes), channels
    // (1 byte), then the rate (4 bytes, little-endian).
    const std::vector<unsigned char> ogg = silentOgg(1.0, 1, 8000);
    const unsigned char magic[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto header = std::search(ogg.begin(), ogg.end(), std::begin(magic), std::end(magic));
    ASSERT_NE(header, ogg.end());
    const std::size_t rateAt = static_cast<std::size_t>(header - ogg.begin()) + 12;
    for (std::uint32_t rate : {1u, 7999u, 192001u, 4000000000u}) {
        std::vector<unsigned char> bytes = ogg;
        for (int i = 0; i < 4; ++i)
            bytes[rateAt + i] = static_cast<unsigned char>(rate >> (8 * i));
        lumarack::Song song;
        std::string error;
        EXPECT_FALSE(lumarack::decodeSong(bytes.data(), bytes.size(), song, error)) << rate;
        EXPECT_EQ(error, "its sample rate, " + std::to_string(rate) + " Hz, is outside 8000 to 192000 Hz");
        EXPECT_TRUE(song.empty()) << rate;
    }
    lumarack::Song song;
    std::string error;
    EXPECT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error)) << error;
}

TEST(SongLength, ACallersEndDecodesOnlyTheStartAndTheSameSamples)
{
    const std::vector<unsigned char> ogg = sineOgg(440.0, 6.0);
    lumarack::Song whole;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), whole, error)) << error;
    ASSERT_EQ(whole.frames(), 6 * kRate);
    struct Case {
        double until;
        std::int64_t frames;
        bool partial;
    };
    const Case cases[] = {
        {1.5, kRate * 3 / 2 + 1, true}, // a sample more than asked: the end's own
        {0.0, 1, true},
        {2.5, 110251, true},
        {6.0, 6 * kRate, false},
        {60.0, 6 * kRate, false},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error, c.until)) << c.until << ": " << error;
        EXPECT_EQ(song.frames(), c.frames) << c.until;
        EXPECT_EQ(song.partial, c.partial) << c.until;
        EXPECT_TRUE(song.cutOff.empty()) << c.until << ": " << song.cutOff;
        EXPECT_TRUE(song.damage.empty()) << c.until << ": " << song.damage;
        ASSERT_LE(song.interleaved.size(), whole.interleaved.size());
        EXPECT_TRUE(std::equal(song.interleaved.begin(), song.interleaved.end(), whole.interleaved.begin()))
            << c.until << ": the start decodes to the very samples of the whole song";
    }
}

TEST(ChainedSong, StreamsOfOneFormatPlayOneAfterAnother)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::vector<double> hz;      // each stream's tone, one second each...
        std::vector<double> seconds; // ...or this long
    };
    const Case cases[] = {
        {"two streams",
         musictest::chain({sineOgg(430.7, 2.0), sineOgg(861.3, 3.0, kRate, 4)}),
         {430.7, 861.3},
         {2.0, 3.0}},
        {"three streams, one serial",
         musictest::chain({sineOgg(430.7, 1.0), sineOgg(861.3, 1.0), sineOgg(1722.7, 1.0)}),
         {430.7, 861.3, 1722.7},
         {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        std::string error;
        ASSERT_TRUE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name << ": " << error;
        EXPECT_TRUE(song.damage.empty()) << c.name << ": " << song.damage;
        EXPECT_TRUE(song.cutOff.empty()) << c.name << ": " << song.cutOff;
        EXPECT_EQ(song.streams, static_cast<int>(c.hz.size())) << c.name;
        double start = 0.0;
        for (std::size_t i = 0; i < c.hz.size(); ++i) {
            start += c.seconds[i];
            // Each stream's tone, heard in the last 1024 samples of its span.
            const std::int64_t end = static_cast<std::int64_t>(start * kRate) - 10;
            EXPECT_EQ(peakBinAt(song, end), static_cast<int>(c.hz[i] * 1024 / kRate + 0.5))
                << c.name << ", stream " << i;
        }
        EXPECT_EQ(song.frames(), static_cast<std::int64_t>(start * kRate)) << c.name;
    }
}

TEST(ChainedSong, AStreamThatCannotFollowEndsTheSongAndIsNamed)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* cutOff; // one of the two is expected
        const char* damage;
    };
    std::vector<unsigned char> foreign = sineOgg(440.0, 2.0);
    const std::vector<unsigned char> page = foreignStreamPage();
    foreign.insert(foreign.end(), page.begin(), page.end());
    const Case cases[] = {
        {"another rate", musictest::chain({sineOgg(440.0, 2.0), sineOgg(440.0, 2.0, 22050, 4)}),
         "holds chained streams of different formats: the one from 2.0 s on is 22050 Hz mono, unlike the 44100 Hz "
         "mono before it; only the first 2.0 s play, then silence",
         ""},
        {"more channels",
         musictest::chain({sineOgg(440.0, 2.0), musictest::encodeOgg(musictest::silence(1.0, 2), 2, kRate, 0.0f, 4)}),
         "holds chained streams of different formats: the one from 2.0 s on is 44100 Hz stereo", ""},
        {"not Vorbis", foreign, "", "the chained stream from 2.0 s on does not decode (not an Ogg Vorbis stream)"},
    };
    for (const Case& c : cases) {
        lumarack::Song song;
        std::string error;
        ASSERT_TRUE(lumarack::decodeSong(c.bytes.data(), c.bytes.size(), song, error)) << c.name << ": " << error;
        EXPECT_EQ(song.frames(), 2 * kRate) << c.name << ": the first stream plays";
        EXPECT_EQ(song.streams, 1) << c.name;
        EXPECT_TRUE(song.cutOff.starts_with(c.cutOff)) << c.name << ": " << song.cutOff;
        EXPECT_EQ(song.cutOff.empty(), *c.cutOff == '\0') << c.name << ": " << song.cutOff;
        EXPECT_EQ(song.damage, c.damage) << c.name;
    }
}

TEST(ChainedSong, DamageInALaterStreamIsToldFromTheSongsStart)
{
    // A damaged page in the middle of the second stream of 2 + 10 s.
    std::vector<unsigned char> second = sineOgg(440.0, 10.0, kRate, 4);
    for (std::size_t k = second.size() / 2; k < second.size() / 2 + 64; ++k)
        second[k] ^= 0x5a;
    const std::vector<unsigned char> bytes = musictest::chain({sineOgg(440.0, 2.0), second});
    lumarack::Song song;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(bytes.data(), bytes.size(), song, error)) << error;
    EXPECT_TRUE(song.damage.starts_with("a damaged page ends the decoding after ")) << song.damage;
    EXPECT_TRUE(song.damage.ends_with(" of 12.0 s")) << song.damage;
    EXPECT_GT(song.lengthMs(), 2500.0) << "the first stream and the second's start play";
    EXPECT_LT(song.lengthMs(), 12000.0);
}

} // namespace
