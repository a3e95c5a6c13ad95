// readSongPcm: the song's samples for the offline renderer, so that a video's
// sound is the very song the show plays. musicVolume, declared beside it in
// capture_access.h, lives with the music (music.cpp).
#include "engine/capture_access.h"
#include "engine/internal.h"
#include "engine/song.h"

#include <string>

namespace lumarack {

bool readSongPcm(std::vector<std::int16_t>& interleaved, int& channels, int& sampleRate)
{
    interleaved.clear();
    channels = 0;
    sampleRate = 0;
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!detail::readArchiveFile("song1.ogg", detail::kMaxSongBytes, bytes, problem))
        return false;
    Song song;
    std::string error;
    if (!decodeSong(bytes.data(), bytes.size(), song, error))
        return false;
    interleaved = std::move(song.interleaved);
    channels = song.channels;
    sampleRate = song.sampleRate;
    return true;
}

} // namespace lumarack
