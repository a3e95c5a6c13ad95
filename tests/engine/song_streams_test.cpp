// How many chained streams a song may hold: a file of thousands of tiny
// streams (each with its own headers and codebooks to set up) took seconds
// and a hundred megabytes to decode a few seconds of sound. Past the limit
// the first streams play and the rest is silence, said in the song's cut.
#include "engine/song.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> tinyStreams(int count)
{
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < count; ++i)
        files.push_back(musictest::encodeOgg(musictest::silence(0.05, 1, 8000), 1, 8000, 0.0f, 100 + i));
    return musictest::chain(files);
}

TEST(SongStreams, AFileOfMoreStreamsThanTheLimitPlaysTheFirstOnes)
{
    const int limit = lumarack::kMaxSongStreams;
    struct Case {
        int streams;
        int decoded;
        bool cut;
    };
    for (const Case c : {Case{limit, limit, false}, Case{limit + 1, limit, true}, Case{5 * limit, limit, true}}) {
        const std::vector<unsigned char> bytes = tinyStreams(c.streams);
        lumarack::Song song;
        std::string error;
        ASSERT_TRUE(lumarack::decodeSong(bytes.data(), bytes.size(), song, error)) << c.streams << ": " << error;
        EXPECT_EQ(song.streams, c.decoded) << c.streams;
        EXPECT_EQ(!song.cutOff.empty(), c.cut) << c.streams << ": " << song.cutOff;
        if (c.cut) {
            EXPECT_NE(song.cutOff.find("more than " + std::to_string(limit) + " chained streams"), std::string::npos)
                << song.cutOff;
        }
        EXPECT_TRUE(song.damage.empty()) << c.streams << ": " << song.damage;
        EXPECT_NEAR(static_cast<double>(song.frames()), c.decoded * 0.05 * 8000, c.decoded * 2.0) << c.streams;
    }
}

} // namespace
