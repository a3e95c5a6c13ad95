#include "content/song/mixer.h"
#include "demo/cue_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace song {

// Integrated loudness of (scale x gain[i] x signal); gain may be null.
float loudnessOf(const Stereo& s, float scale, const std::vector<float>* gain);

namespace {

// How deeply each bus ducks under the kick (0 none, 1 to silence).
constexpr float kDuckDepth[static_cast<int>(Bus::Count)] = {
    0.0f,  // Kick
    0.12f, // Drums: a little, so the hats breathe with the kick
    0.88f, // Bass: out of the kick's way
    0.62f, // Pads: the pumping of the genre
    0.30f, // Lead
    0.45f, // Arp
    0.0f,  // Fx: accents stay on top
};
// Each bus's fader, in dB: kick and bass sit a little under the rest, so
// the low end does not swallow the width above it.
constexpr float kFaderDb[static_cast<int>(Bus::Count)] = {
    -3.5f, // Kick
    0.0f,  // Drums
    -4.0f, // Bass
    0.0f,  // Pads
    0.0f,  // Lead
    0.0f,  // Arp
    0.0f,  // Fx
};
constexpr float kReverbDuck = 0.45f;
// The presence lift of the lead and of the stabs, in dB.
constexpr float kLeadPresence = 7.5f;
constexpr float kStabPresence = 4.0f;
// The reverb's feedback after the last hit: a tail of about half a second.
constexpr float kClosingRoom = 0.62f;

// A broad peak of `liftDb` at `hz` (an octave and a half wide), in place.
void presence(Stereo& bus, double hz, float liftDb)
{
    Svf fl, fr;
    fl.set(hz, 0.3f);
    fr.set(hz, 0.3f);
    const float amount = (dbToGain(liftDb) - 1.0f) * fl.k;
    for (std::size_t i = 0; i < bus.size(); ++i) {
        fl.tick(bus.l[i]);
        fr.tick(bus.r[i]);
        bus.l[i] += amount * fl.bp;
        bus.r[i] += amount * fr.bp;
    }
}
constexpr float kDelayDuck = 0.30f;

// The ducking curve after a kick: down in 4 ms, back over 300 ms.
float duckCurve(double dt)
{
    if (dt < 0.0 || dt > 0.304)
        return 0.0f;
    if (dt < 0.004)
        return static_cast<float>(dt / 0.004);
    const double k = 1.0 - (dt - 0.004) / 0.300;
    return static_cast<float>(std::pow(k, 2.0));
}

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double tick(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting filter, designed for our sample rate.
void kWeighting(Biquad& shelf, Biquad& highpass)
{
    // The standard's analogue prototypes (a high shelf of +4 dB near 1.7 kHz
    // and a high-pass near 38 Hz), by the bilinear transform with the
    // frequencies prewarped: at 48 kHz these are the standard's own
    // coefficients.
    {
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double q = 0.7071752369554196, k = std::tan(kPi * 1681.974450955533 / kRate);
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double q = 0.5003270373238773, k = std::tan(kPi * 38.13547087602444 / kRate);
        const double a0 = 1.0 + k / q + k * k;
        highpass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// Four-times oversampling by windowed sinc: the three in-between points of
// each sample interval.
struct Interpolator {
    static constexpr int kTaps = 16;
    float h[3][kTaps];
    Interpolator()
    {
        for (int p = 0; p < 3; ++p) {
            const double frac = (p + 1) * 0.25;
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                const double x = (k - kTaps / 2 + 1) - frac; // taps at n-7 .. n+8
                const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                const double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps / 2 + 0.5));
                h[p][k] = static_cast<float>(sinc * w);
                sum += h[p][k];
            }
            for (int k = 0; k < kTaps; ++k)
                h[p][k] = static_cast<float>(h[p][k] / sum);
        }
    }
    // Largest magnitude at and after sample n, up to the next sample.
    float peakAfter(const std::vector<float>& x, std::size_t n) const
    {
        float peak = std::fabs(x[n]);
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(n) - (kTaps / 2 - 1);
        if (base < 0 || base + kTaps > static_cast<std::ptrdiff_t>(x.size()))
            return peak;
        for (int p = 0; p < 3; ++p) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k)
                acc += h[p][k] * x[static_cast<std::size_t>(base + k)];
            peak = std::max(peak, std::fabs(acc));
        }
        return peak;
    }
};

const Interpolator& interpolator()
{
    static const Interpolator ip;
    return ip;
}

// The gain that brings every true peak of (scale x signal) to `ceiling` or
// below, into `gain`: the gain needed at each sample, a minimum over +-1.5 ms
// around it (so the gain is already down when a peak arrives), an 80 ms
// release, and a 1.5 ms average for smoothness. The window of the minimum
// covers the average's, so no peak gets through. `work` is scratch space.
void limiterGain(const Stereo& s, float scale, float ceiling, std::vector<float>& gain, std::vector<float>& work)
{
    const std::size_t n = s.size();
    constexpr std::size_t kLook = 64;
    std::vector<float>& need = work;
    need.assign(n, 1.0f);
    const Interpolator& ip = interpolator();
    const float limit = ceiling / scale;
    const float checkAbove = limit * 0.6f;
    for (std::size_t i = 0; i < n; ++i) {
        float p = std::max(std::fabs(s.l[i]), std::fabs(s.r[i]));
        const bool nearCeiling =
            p > checkAbove || (i + 1 < n && std::max(std::fabs(s.l[i + 1]), std::fabs(s.r[i + 1])) > checkAbove);
        if (nearCeiling)
            p = std::max(ip.peakAfter(s.l, i), ip.peakAfter(s.r, i));
        if (p > limit)
            need[i] = limit / p;
    }
    // Minimum over +-kLook: most of the signal needs no reduction, so only
    // the samples that do spread their need.
    std::vector<float>& held = gain;
    held.assign(n, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (need[i] >= 1.0f)
            continue;
        const std::size_t a = i > kLook ? i - kLook : 0;
        const std::size_t b = std::min(n - 1, i + kLook);
        for (std::size_t j = a; j <= b; ++j)
            held[j] = std::min(held[j], need[i]);
    }
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (0.080 * kRate)));
    float g = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        g = std::min(held[i], g + (1.0f - g) * release);
        held[i] = g;
    }
    // Centred moving average of kLook samples, from `held` into `need`,
    // which then becomes the result.
    double sum = 0.0;
    const std::size_t half = kLook / 2;
    for (std::size_t i = 0; i < std::min(n, half); ++i)
        sum += held[i];
    std::size_t count = std::min(n, half);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + half < n) {
            sum += held[i + half];
            ++count;
        }
        if (i >= half + 1) {
            sum -= held[i - half - 1];
            --count;
        }
        need[i] = static_cast<float>(sum / static_cast<double>(count));
    }
    gain.swap(need);
}

} // namespace

Mixer::Mixer(double seconds)
    : frames_(frameAt(seconds)), buses_(std::make_shared<Buses>()), reverbSend_(frames_), delaySend_(frames_)
{
    for (auto& b : *buses_)
        b = Stereo(frames_);
}

Mixer::Mixer(Mixer& main, std::uint32_t buses)
    : frames_(main.frames_), buses_(main.buses_), mask_(buses), reverbSend_(frames_), delaySend_(frames_)
{
    main.mask_ &= ~buses;
}

void Mixer::absorb(Mixer& lane)
{
    reverbSend_.mixIn(lane.reverbSend_, 1.0f);
    delaySend_.mixIn(lane.delaySend_, 1.0f);
    kicks_.insert(kicks_.end(), lane.kicks_.begin(), lane.kicks_.end());
    mask_ |= lane.mask_;
    lane.reverbSend_ = Stereo();
    lane.delaySend_ = Stereo();
}

std::size_t Mixer::frameAt(double seconds)
{
    return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::llround(seconds * kRate));
}

void Mixer::place(double seconds, const Send& send, const std::vector<float>& left, const std::vector<float>* right)
{
    if (!accepts(send.bus))
        return;
    Stereo& bus = (*buses_)[static_cast<int>(send.bus)];
    const std::size_t start = frameAt(seconds);
    const Pan pan(send.pan);
    // Choked sounds decay with a time constant of 20 ms from the choke: 60 dB
    // down in 140 ms, quick without a click.
    const bool choked = choke_ > seconds;
    const std::size_t chokeFrame = choked ? frameAt(choke_) : 0;
    constexpr float kChokeFall = static_cast<float>(1.0 / (0.020 * kRate));
    float damp = 1.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::size_t at = start + i;
        if (at >= frames_)
            break;
        if (choked && at >= chokeFrame) {
            damp *= 1.0f - kChokeFall;
            if (damp < 1e-5f)
                break;
        }
        float l, r;
        if (right) {
            l = left[i] * send.gain * damp;
            r = (*right)[i] * send.gain * damp;
            // Panning a stereo sound: lean it, keeping both sides.
            l *= pan.gl;
            r *= pan.gr;
        } else {
            l = left[i] * send.gain * damp * pan.gl;
            r = left[i] * send.gain * damp * pan.gr;
        }
        bus.l[at] += l;
        bus.r[at] += r;
        if (send.reverb > 0.0f)
            reverbSend_.add(at, l * send.reverb, r * send.reverb);
        if (send.delay > 0.0f)
            delaySend_.add(at, l * send.delay, r * send.delay);
    }
}

Stereo Mixer::mix(double lastHit, float targetLufs, float ceilingDbtp)
{
    // The ducking envelope, from the kick times.
    std::vector<double> kicks = kicks_;
    std::sort(kicks.begin(), kicks.end());
    std::vector<float> duck(frames_, 0.0f);
    std::size_t k = 0;
    for (std::size_t i = 0; i < frames_; ++i) {
        const double t = static_cast<double>(i) / kRate;
        while (k + 1 < kicks.size() && kicks[k + 1] <= t)
            ++k;
        if (!kicks.empty() && kicks[k] <= t)
            duck[i] = duckCurve(t - kicks[k]);
    }

    // Effects, each in place in its send: the delay's echoes also go into
    // the reverb.
    const double beat = 60.0 / demo::kBeatsPerMinute;
    // From the last hit on, the room is small and the echoes stop, so the
    // hit's tail rings out by the show's end on its own, with no fade.
    const std::size_t close = frameAt(lastHit);
    pingPongDelay(delaySend_, beat * kDelayBeats, 0.42f, 3800.0, close);
    reverbSend_.mixIn(delaySend_, 0.25f);
    Reverb reverb(0.87f, 0.38f);
    reverb.shrinkAt(close, kClosingRoom);
    reverb.process(reverbSend_);

    // The wide parts: a chorus spreads pads, arpeggios and lead across the
    // stereo field (slow and deep on the pads, light on the lead, which
    // stays a clear line in the middle).
    chorus((*buses_)[static_cast<int>(Bus::Pads)], 14.0, 5.0, 0.23, 1.0f);
    chorus((*buses_)[static_cast<int>(Bus::Arp)], 9.0, 3.0, 0.41, 0.7f);
    chorus((*buses_)[static_cast<int>(Bus::Lead)], 11.0, 2.5, 0.31, 0.5f);
    widen((*buses_)[static_cast<int>(Bus::Pads)], 1.6f);
    widen((*buses_)[static_cast<int>(Bus::Arp)], 1.3f);

    // Pads and lead keep out of the bass's range, so the low mids stay clear.
    for (Bus b : {Bus::Pads, Bus::Lead}) {
        Stereo& bus = (*buses_)[static_cast<int>(b)];
        Svf l1, l2, r1, r2;
        const double hz = b == Bus::Pads ? 160.0 : 220.0;
        for (Svf* f : {&l1, &l2, &r1, &r2})
            f->set(hz, 0.0f);
        for (std::size_t i = 0; i < frames_; ++i) {
            l1.tick(bus.l[i]);
            l2.tick(l1.hp);
            r1.tick(bus.r[i]);
            r2.tick(r1.hp);
            bus.l[i] = l2.hp;
            bus.r[i] = r2.hp;
        }
    }
    // Presence: the lead and the stabs get a broad lift around 3.5 kHz, where
    // the ear is most sensitive, so the hook cuts through the pads with bite
    // rather than with level.
    for (const auto& [b, lift] : {std::pair{Bus::Lead, kLeadPresence}, std::pair{Bus::Fx, kStabPresence}})
        presence((*buses_)[static_cast<int>(b)], 3500.0, lift);

    // The master is built in the kick's bus, which is not ducked; every other
    // bus is added under the ducking and then let go.
    Stereo master;
    master.l.swap((*buses_)[static_cast<int>(Bus::Kick)].l);
    master.r.swap((*buses_)[static_cast<int>(Bus::Kick)].r);
    const float kickFader = dbToGain(kFaderDb[static_cast<int>(Bus::Kick)]);
    for (std::size_t i = 0; i < frames_; ++i) {
        master.l[i] *= kickFader;
        master.r[i] *= kickFader;
    }
    for (int b = 0; b < static_cast<int>(Bus::Count); ++b) {
        if (b == static_cast<int>(Bus::Kick))
            continue;
        const float depth = kDuckDepth[b];
        const float fader = dbToGain(kFaderDb[b]);
        Stereo& bus = (*buses_)[static_cast<std::size_t>(b)];
        for (std::size_t i = 0; i < frames_; ++i) {
            const float g = fader * (1.0f - depth * duck[i]);
            master.l[i] += bus.l[i] * g;
            master.r[i] += bus.r[i] * g;
        }
        bus = Stereo();
    }
    for (std::size_t i = 0; i < frames_; ++i) {
        const float gr = 1.0f - kReverbDuck * duck[i];
        const float gd = 1.0f - kDelayDuck * duck[i];
        master.l[i] += reverbSend_.l[i] * gr + delaySend_.l[i] * gd;
        master.r[i] += reverbSend_.r[i] * gr + delaySend_.r[i] * gd;
    }
    reverbSend_ = Stereo();
    delaySend_ = Stereo();

    // Below 120 Hz the song is mono: kick and bass in the centre, whatever
    // the reverb makes of the rest.
    monoBelow(master, 120.0);

    // Rumble below the kick's fundamental helps nothing.
    Svf hl1, hl2, hr1, hr2;
    for (Svf* f : {&hl1, &hl2, &hr1, &hr2})
        f->set(24.0, 0.0f);
    for (std::size_t i = 0; i < frames_; ++i) {
        hl1.tick(master.l[i]);
        hl2.tick(hl1.hp);
        hr1.tick(master.r[i]);
        hr2.tick(hr1.hp);
        master.l[i] = hl2.hp;
        master.r[i] = hr2.hp;
    }

    // Loudness to the target, peaks under the ceiling. Limiting lowers the
    // loudness a little, so measure again and correct; a few rounds settle it.
    const float ceiling = dbToGain(ceilingDbtp);
    float scale = dbToGain(targetLufs - loudnessOf(master, 1.0f, nullptr));
    std::vector<float> gain, work;
    for (int round = 0; round < 4; ++round) {
        limiterGain(master, scale, ceiling, gain, work);
        const float after = loudnessOf(master, scale, &gain);
        std::fprintf(stderr, "m3917-gen-song: round %d gain %.2f dB, loudness %.2f LUFS\n", round,
                     20.0 * std::log10(scale), after);
        if (std::fabs(after - targetLufs) < 0.05f)
            break;
        scale *= dbToGain(targetLufs - after);
        if (round == 3)
            limiterGain(master, scale, ceiling, gain, work);
    }
    for (std::size_t i = 0; i < frames_; ++i) {
        master.l[i] *= scale * gain[i];
        master.r[i] *= scale * gain[i];
    }
    return master;
}

float loudnessOf(const Stereo& s, float scale, const std::vector<float>* gain)
{
    const std::size_t n = s.size();
    std::vector<double> energy(n);
    for (int c = 0; c < 2; ++c) {
        Biquad shelf{}, hp{};
        kWeighting(shelf, hp);
        const std::vector<float>& x = c == 0 ? s.l : s.r;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = static_cast<double>(x[i]) * scale * (gain ? (*gain)[i] : 1.0f);
            const double y = hp.tick(shelf.tick(v));
            energy[i] = (c == 0 ? 0.0 : energy[i]) + y * y;
        }
    }
    // Mean energy of 400 ms blocks every 100 ms.
    const std::size_t block = static_cast<std::size_t>(0.4 * kRate);
    const std::size_t step = static_cast<std::size_t>(0.1 * kRate);
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + energy[i];
    std::vector<double> blocks;
    for (std::size_t a = 0; a + block <= n; a += step)
        blocks.push_back((prefix[a + block] - prefix[a]) / block);
    auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(std::max(z, 1e-20)); };
    double sum = 0.0;
    int count = 0;
    for (double z : blocks) {
        if (lufs(z) > -70.0) {
            sum += z;
            ++count;
        }
    }
    if (count == 0)
        return -70.0f;
    const double gate = lufs(sum / count) - 10.0;
    sum = 0.0;
    count = 0;
    for (double z : blocks) {
        if (lufs(z) > -70.0 && lufs(z) > gate) {
            sum += z;
            ++count;
        }
    }
    return static_cast<float>(lufs(sum / std::max(count, 1)));
}

float integratedLoudness(const Stereo& s)
{
    return loudnessOf(s, 1.0f, nullptr);
}

float truePeakDb(const Stereo& s)
{
    const Interpolator& ip = interpolator();
    float peak = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i)
        peak = std::max({peak, ip.peakAfter(s.l, i), ip.peakAfter(s.r, i)});
    return 20.0f * std::log10(std::max(peak, 1e-9f));
}

} // namespace song
