// m3917-gen-song OUT.ogg [--wav OUT.wav FROM TO]: synthesises the show's song
// from its score and writes it as Ogg Vorbis (and, for listening, a WAV of
// the span FROM..TO seconds). Run by the build before data.pak is packed.
// Deterministic: the same binary writes the same bytes every time.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "content/song/encode.h"
#include "content/song/mixer.h"
#include "content/song/score.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s OUT.ogg [--wav OUT.wav FROM TO]\n", argv[0]);
        return 2;
    }
    constexpr float kTargetLufs = -14.0f;
    // Well below the -1 dBTP bar: the encoder's rounding adds up to about a
    // decibel to the peaks.
    constexpr float kCeilingDbtp = -2.5f;
    constexpr float kQuality = 0.5f;

    // Two lanes on two threads: drums, bass and accents here; pads, lead and
    // arpeggios beside. They write separate buffers, so the result does not
    // depend on how the threads interleave.
    song::Mixer mixer(song::kSongSeconds);
    song::Mixer harmony(mixer, song::Mixer::bit(song::Bus::Pads) | song::Mixer::bit(song::Bus::Lead) |
                                   song::Mixer::bit(song::Bus::Arp));
    std::thread other([&harmony] { song::playScore(harmony); });
    song::playScore(mixer);
    other.join();
    mixer.absorb(harmony);
    const song::Stereo master = mixer.mix(song::kLastHit, kTargetLufs, kCeilingDbtp);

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
