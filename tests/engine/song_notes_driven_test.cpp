// What lrkPlaySong tells of a song that does not fill the show (its length,
// the silence after it, a length limit, a chained stream that cannot follow),
// and the offline renderer's song: decoded only as far as the capture reaches,
// and its samples taken from that decoding. In driven mode (no device), in
// its own program because driven mode cannot be left.
#include "engine/archive.h"
#include "engine/capture_access.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/music.h"
#include "engine/song.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using musictest::kRate;

namespace {

class Idle : public QUILLBAR_LUMARACK::Base {
public:
    void draw() override {}
    void render(float) override {}
};

class SongNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = musictest::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lumarack::setLogSink([](const char* text, void* user) { static_cast<SongNotes*>(user)->log_ += text; }, this);
        lumarack::enableDrivenMode();
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setLogSink(nullptr, nullptr);
        lumarack::setArchiveOverride(nullptr);
    }
    // Starts the engine with `song` as song1.ogg and one effect scheduled to
    // `showMs` (none when 0), and plays the song; the log from there on.
    void play(const std::vector<unsigned char>& song, unsigned int showMs)
    {
        musictest::writeFile(dir_ + "/song1.ogg", song);
        lumarack::setArchiveOverride(dir_.c_str());
        ASSERT_TRUE(lrkInitEx(64, 64, 32, false, false, false, false, 0, 0, "data.pak", 60));
        if (showMs > 0)
            lrkAddEffect(0, showMs, 0, "show", &effect_);
        log_.clear();
        lrkInitTimer();
        lrkPlaySong(1);
    }

    std::string dir_;
    std::string log_;
    Idle effect_;
};

std::vector<unsigned char> sineOgg(double seconds, int rate = kRate, int serial = 3917)
{
    return musictest::encodeOgg(musictest::sine(440.0, 0.5, seconds, rate), 1, rate, 0.9f, serial);
}

struct NoteCase {
    const char* name;
    std::vector<unsigned char> (*song)();
    unsigned int showMs;
    const char* told; // the log's text, whole; "" when nothing is told
};

// Named in ctest's list by the case's name, not its bytes.
void PrintTo(const NoteCase& c, std::ostream* out)
{
    *out << c.name;
}

class SongNotesTable : public SongNotes, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(SongNotesTable, TellsWhatOfTheShowTheSongDoesNotFill)
{
    const NoteCase& c = GetParam();
    play(c.song(), c.showMs);
    EXPECT_EQ(log_, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, SongNotesTable,
    ::testing::Values(
        NoteCase{"ShorterThanTheShow", [] { return sineOgg(2.0); }, 10000,
                 "lrkPlaySong(): song1.ogg lasts 2.0 s, shorter than the show (10.0 s); the rest of the show is "
                 "silent\n"},
        NoteCase{"LongerThanTheShow", [] { return sineOgg(3.0); }, 2000, ""},
        NoteCase{"AsLongAsTheShow", [] { return sineOgg(2.0); }, 2000, ""},
        NoteCase{"NoShowScheduled", [] { return sineOgg(2.0); }, 0, ""},
        NoteCase{"LongerThanTheLimit",
                 [] { return musictest::encodeOgg(musictest::silence(660.0, 1, 8000), 1, 8000, 0.0f); }, 138000,
                 "lrkPlaySong(): song1.ogg lasts 11 min, longer than the 10 min a song may last: only its first 10 "
                 "min are decoded and play\n"},
        // Both streams play: the song is 5 s long, not 2 s.
        NoteCase{"ChainedStreamsOfOneFormat",
                 [] {
                     return musictest::chain({sineOgg(2.0), sineOgg(3.0, kRate, 4)});
                 },
                 6000,
                 "lrkPlaySong(): song1.ogg lasts 5.0 s, shorter than the show (6.0 s); the rest of the show is "
                 "silent\n"},
        NoteCase{"ChainedStreamOfAnotherRate",
                 [] {
                     return musictest::chain({sineOgg(2.0), sineOgg(3.0, 22050, 4)});
                 },
                 5000,
                 "lrkPlaySong(): song1.ogg holds chained streams of different formats: the one from 2.0 s on is "
                 "22050 Hz mono, unlike the 44100 Hz mono before it; only the first 2.0 s play, then silence\n"}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

// A damaged song's message already says where it ends and that silence
// follows: it is not told again as a short song.
TEST_F(SongNotes, ACutSongIsToldOnceWithWhereItEnds)
{
    std::vector<unsigned char> ogg = sineOgg(20.0);
    ogg.resize(ogg.size() / 2);
    play(ogg, 30000);
    EXPECT_TRUE(log_.starts_with("lrkPlaySong(): song1.ogg is damaged (the file is cut short after ")) << log_;
    EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 1) << log_;
}

TEST_F(SongNotes, TheCaptureDecodesOnlyWhatItsRangeReachesAndReadsThoseSamples)
{
    const std::vector<unsigned char> ogg = sineOgg(20.0);
    lumarack::Song whole;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), whole, error)) << error;

    lumarack::decodeSongsUntil(1.5);
    play(ogg, 30000);
    EXPECT_EQ(log_, "") << "a song decoded in part on purpose is not a short song";
    std::vector<std::int16_t> pcm;
    int channels = 0;
    int rate = 0;
    ASSERT_TRUE(lumarack::readSongPcm(pcm, channels, rate));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(pcm.size(), static_cast<std::size_t>(kRate * 3 / 2 + 1));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), whole.interleaved.begin()));

    // A new start decodes whole again.
    lrkShutDown();
    play(ogg, 30000);
    ASSERT_TRUE(lumarack::readSongPcm(pcm, channels, rate));
    EXPECT_EQ(pcm, whole.interleaved);
}

TEST_F(SongNotes, TheCapturesSoundOfManyChannelsIsTheirMixAsItPlays)
{
    // Three channels: a tone on the first, silence on the others.
    const std::vector<float> tone = musictest::sine(440.0, 0.6, 1.0);
    std::vector<float> three(tone.size() * 3, 0.0f);
    for (std::size_t f = 0; f < tone.size(); ++f)
        three[3 * f] = tone[f];
    const std::vector<unsigned char> ogg = musictest::encodeOgg(three, 3);
    lumarack::Song song;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error)) << error;
    ASSERT_EQ(song.channels, 3);

    play(ogg, 0);
    std::vector<std::int16_t> pcm;
    int channels = 0;
    int rate = 0;
    ASSERT_TRUE(lumarack::readSongPcm(pcm, channels, rate));
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(pcm.size(), song.mono.size());
    for (std::size_t f = 0; f < pcm.size(); ++f)
        ASSERT_NEAR(pcm[f], song.mono[f] * 32768.0f, 1.0f) << "frame " << f;
    const auto loudest = *std::max_element(pcm.begin(), pcm.end());
    EXPECT_NEAR(loudest, 0.2 * 32768.0, 0.02 * 32768.0) << "a third of the tone";
}

TEST_F(SongNotes, WithoutASongThereAreNoSamples)
{
    play({'n', 'o', 't'}, 30000);
    std::vector<std::int16_t> pcm(3, 1);
    int channels = 9;
    int rate = 9;
    EXPECT_FALSE(lumarack::readSongPcm(pcm, channels, rate));
    EXPECT_TRUE(pcm.empty());
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(rate, 0);
}

} // namespace
