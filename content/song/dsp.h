// dsp.h: the sound-making parts the song's instruments are built from:
// oscillators, filters, noise, a stereo buffer, a reverb and a delay. Plain
// single-channel processors that the caller ticks once per sample.
// Deterministic (no global state, our own noise generator), so the song comes
// out bit for bit the same on every run of the same binary.
// Used by instruments.cpp and mixer.cpp at build time. Units: seconds, Hz,
// linear gains; the sample rate is kRate.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace song {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2.0 * kPi;

inline double noteHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}
inline float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// xorshift32: white noise in [-1, 1).
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9e3779b9U) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// Saw wave with polyBLEP edges (few audible aliases up to the high notes).
// The polyBLEP correction around a discontinuity at phase 0 (t in 0..1).
inline double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0.0; // 0..1
    double inc = 0.0;   // cycles per sample
    void setHz(double hz) { inc = hz / kRate; }
    float next()
    {
        double v = 2.0 * phase - 1.0;
        v -= polyBlep(phase, inc);
        phase += inc;
        if (phase >= 1.0)
            phase -= 1.0;
        return static_cast<float>(v);
    }
};

// Pulse (square at width 0.5) with polyBLEP edges.
struct Pulse {
    double phase = 0.0;
    double inc = 0.0;
    double width = 0.5;
    void setHz(double hz) { inc = hz / kRate; }
    float next()
    {
        double v = phase < width ? 1.0 : -1.0;
        v += polyBlep(phase, inc);
        double shifted = phase - width;
        if (shifted < 0.0)
            shifted += 1.0;
        v -= polyBlep(shifted, inc);
        phase += inc;
        if (phase >= 1.0)
            phase -= 1.0;
        return static_cast<float>(v);
    }
};

// exp(-t / tau) sample by sample, by recursion instead of a call per sample.
struct Decay {
    double value = 1.0;
    double factor;
    explicit Decay(double tau) : factor(std::exp(-1.0 / (tau * kRate))) {}
    double next()
    {
        const double v = value;
        value *= factor;
        return v;
    }
};

// A sine of fixed frequency by rotating a phasor (no sin() per sample);
// renormalised now and then so the amplitude never drifts.
struct Rotor {
    double c = 1.0, s = 0.0, dc, ds;
    int count = 0;
    explicit Rotor(double hz, double phase = 0.0)
        : c(std::cos(phase)), s(std::sin(phase)), dc(std::cos(kTau * hz / kRate)), ds(std::sin(kTau * hz / kRate))
    {}
    float next()
    {
        const float v = static_cast<float>(s);
        const double nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
        if (++count == 4096) {
            count = 0;
            const double norm = 1.0 / std::sqrt(c * c + s * s);
            c *= norm;
            s *= norm;
        }
        return v;
    }
};

struct Sine {
    double phase = 0.0; // radians
    float next(double hz)
    {
        const float v = static_cast<float>(std::sin(phase));
        phase += kTau * hz / kRate;
        if (phase > kTau)
            phase -= kTau;
        return v;
    }
};

// State-variable filter (trapezoidal, stable under fast modulation).
// resonance 0 = gentle (Q 0.5), towards 1 = self-oscillating.
struct Svf {
    float ic1 = 0.0f, ic2 = 0.0f;
    float g = 0.0f, k = 2.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float lp = 0.0f, bp = 0.0f, hp = 0.0f;
    void set(double hz, float resonance);
    void tick(float v)
    {
        const float v3 = v - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = v - k * v1 - v2;
    }
};

// One-pole low-pass smoothing (for envelopes and tone).
struct OnePole {
    float z = 0.0f;
    float a = 0.0f;
    void set(double hz) { a = static_cast<float>(std::exp(-kTau * hz / kRate)); }
    float lowpass(float v)
    {
        z = v + a * (z - v);
        return z;
    }
    float highpass(float v) { return v - lowpass(v); }
};

// Stereo sample buffer of a fixed length (sample frames).
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
    std::size_t size() const { return l.size(); }
    void add(std::size_t i, float vl, float vr)
    {
        if (i < l.size()) {
            l[i] += vl;
            r[i] += vr;
        }
    }
    void mixIn(const Stereo& other, float gain);
};

// Constant-power pan: -1 left, 0 centre, 1 right.
struct Pan {
    float gl, gr;
    explicit Pan(float p)
    {
        const double a = (p + 1.0) * kPi / 4.0;
        gl = static_cast<float>(std::cos(a) * std::sqrt(2.0));
        gr = static_cast<float>(std::sin(a) * std::sqrt(2.0));
    }
};

// A stereo reverb in the classic shape: eight damped feedback combs and four
// all-passes per side, the right side slightly detuned for width.
class Reverb {
public:
    Reverb(float roomSize, float damping);
    // From frame `at` on, the room is smaller: the combs feed back with
    // `roomSize` instead, so the tail after that point is shorter.
    void shrinkAt(std::size_t at, float roomSize);
    // Replaces the signal with its reverb (in place: no second buffer).
    void process(Stereo& io);

private:
    struct Comb {
        std::vector<float> buf;
        std::size_t pos = 0;
        float store = 0.0f;
        float tick(float v, float feedback, float damp);
    };
    struct AllPass {
        std::vector<float> buf;
        std::size_t pos = 0;
        float tick(float v);
    };
    Comb combL_[8], combR_[8];
    AllPass apL_[4], apR_[4];
    float feedback_, damp_;
    std::size_t shrinkAt_ = static_cast<std::size_t>(-1);
    float smallRoom_ = 0.0f;
};

// A stereo ping-pong delay with a darkening feedback path, in place: the
// signal is replaced by its echoes. `seconds` is the delay time; `feedback`
// the gain per repeat. From frame `stopAt` on, nothing is fed back: the
// echoes on their way play out, and no more follow.
void pingPongDelay(Stereo& io, double seconds, float feedback, double toneHz,
                   std::size_t stopAt = static_cast<std::size_t>(-1));

// A stereo chorus, in place: each side adds a copy of itself through a delay
// of `baseMs` +- `depthMs` swept by a slow sine, the two sides' sweeps a
// quarter turn apart, so the sides drift apart (width) while their sum keeps
// the dry signal whole (mono-compatible). `mix` is the copies' level.
void chorus(Stereo& io, double baseMs, double depthMs, double rateHz, float mix);

// Scales the side signal (left minus right) by `width`, the mid unchanged:
// wider above 1, and the mono sum stays exactly what it was.
void widen(Stereo& io, float width);

// Makes everything below `hz` mono (the side signal high-passed): the kick
// and the bass stay in the centre whatever the effects above them do.
void monoBelow(Stereo& io, double hz);

} // namespace song
