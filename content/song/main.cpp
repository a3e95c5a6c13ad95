// m3917-gen-song OUT.ogg [--wav OUT.wav FROM TO]: synthesises the show's song
// from its score and writes it as Ogg Vorbis (and, for listening, a WAV of
// the span FROM..TO seconds). Run by the build before data.pak is packed.
// Deterministic: the same binary writes the same bytes every time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/song/encode.h"
#include "content/song/mixer.h"
#include "content/song/score.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s OUT.ogg [--wav OUT.wav FROM TO]\n", argv[0]);
        return 2;
    }
    constexpr float kTargetLufs = -14.0f;
    // Well below the -1 dBTP bar: the encoder's rounding adds up to about a
    // decibel to the peaks.
    constexpr float kCeilingDbtp = -2.5f;
    constexpr float kQuality = 0.5f;

    song::Mixer mixer(song::kSongSeconds);
    song::playScore(mixer);
    const song::Stereo master = mixer.mix(song::kFadeStart, song::kFadeEnd, kTargetLufs, kCeilingDbtp);
    std::fprintf(stderr, "m3917-gen-song: %.2f LUFS, true peak %.2f dBTP before encoding\n",
                 song::integratedLoudness(master), song::truePeakDb(master));

    if (!song::writeOgg(argv[1], master, kQuality)) {
        std::fprintf(stderr, "m3917-gen-song: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 6) {
        const auto from = song::Mixer::frameAt(std::atof(argv[4]));
        const auto to = song::Mixer::frameAt(std::atof(argv[5]));
        if (std::string(argv[2]) != "--wav" || !song::writeWav(argv[3], master, from, to)) {
            std::fprintf(stderr, "m3917-gen-song: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
