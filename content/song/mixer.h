// mixer.h: where the instruments play into: one stereo bus per group of
// instruments, a reverb send and a delay send, and the list of kick times
// that the other buses duck under. mix() turns it all into the final stereo
// master (sidechain, effects, loudness and peak control).
// Used by instruments.cpp (writing), score.cpp (arranging) and main.cpp.
// Times are seconds of song time; the song starts at 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/song/dsp.h"

namespace song {

// The delay's time, in beats (a dotted eighth).
constexpr double kDelayBeats = 0.75;

enum class Bus { Kick, Drums, Bass, Pads, Lead, Arp, Fx, Count };

// How one sound enters the mix: its bus, level, position and how much of it
// goes to the reverb and to the delay.
struct Send {
    Bus bus = Bus::Fx;
    float gain = 1.0f;
    float pan = 0.0f;
    float reverb = 0.0f;
    float delay = 0.0f;
};

class Mixer {
public:
    explicit Mixer(double seconds);
    // A lane of `main` for a second thread: it plays into the same buses,
    // but only into those of `buses` (a mask of 1 << Bus), with reverb and
    // delay sends of its own; `main` then takes the other buses, and
    // absorb() brings the lane's sends and kicks back. The two lanes write
    // disjoint buffers, so they may play at the same time.
    Mixer(Mixer& main, std::uint32_t buses);
    void absorb(Mixer& lane);

    static constexpr std::uint32_t bit(Bus b) { return 1u << static_cast<int>(b); }
    // Whether sounds for this bus are played here; instruments skip their
    // work for the others.
    bool accepts(Bus b) const { return (mask_ & bit(b)) != 0; }

    std::size_t frames() const { return frames_; }
    static std::size_t frameAt(double seconds);

    // Adds a rendered sound starting at `seconds`. `right` may be null for a
    // mono sound, which is then panned by the send.
    void place(double seconds, const Send& send, const std::vector<float>& left,
               const std::vector<float>* right = nullptr);

    // The band stops on the last hit: every sound that starts before
    // `seconds` is damped from there within a few tens of milliseconds (as
    // players choke their strings and cymbals), so only what starts at or
    // after it rings on. Set before playing.
    void chokeAt(double seconds) { choke_ = seconds; }

    // Remembers a kick, for the ducking of the other buses.
    void markKick(double seconds) { kicks_.push_back(seconds); }

    // Everything mixed to the master: returns the final left and right.
    // From `lastHit` on the reverb's room is small and the delay stops
    // repeating, so the last hit's tail dies away on its own.
    Stereo mix(double lastHit, float targetLufs, float ceilingDbtp);

private:
    using Buses = std::array<Stereo, static_cast<int>(Bus::Count)>;
    std::size_t frames_;
    std::shared_ptr<Buses> buses_;
    std::uint32_t mask_ = ~0u;
    Stereo reverbSend_;
    Stereo delaySend_;
    std::vector<double> kicks_;
    double choke_ = -1.0;
};

// Integrated loudness (ITU-R BS.1770, K-weighted, gated) of a stereo signal,
// in LUFS; -70 or below for silence.
float integratedLoudness(const Stereo& s);
// Highest sample peak, estimated four times oversampled, in dBFS.
float truePeakDb(const Stereo& s);

} // namespace song
