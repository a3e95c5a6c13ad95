/*
 * Sets up the filter and runs the buffer-wide effects of the song's mix. The effects walk a Stereo
 * buffer once, frame by frame, and overwrite it, so the order in which a caller applies them
 * shapes the sound. Reverb keeps its delay lines between calls, while the free functions build
 * their lines and filters afresh each time.
 */
#include "content/song/dsp.h"

#include <algorithm>

namespace song {

void Svf::set(double hz, float resonance)
{
    // The upper limit, 19845 Hz, keeps the tangent's argument at 0.45 pi, short of the pole at
    // pi/2.
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    g = static_cast<float>(std::tan(kPi * hz / kRate));
    // Damping runs from 2 (Q 0.5) down to 0.04 (Q 25), never to zero.
    k = 2.0f - 1.96f * std::clamp(resonance, 0.0f, 1.0f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void Stereo::mixIn(const Stereo& other, float gain)
{
    const std::size_t n = std::min(size(), other.size());
    for (std::size_t i = 0; i < n; ++i) {
        l[i] += other.l[i] * gain;
        r[i] += other.r[i] * gain;
    }
}

float Reverb::Comb::tick(float v, float feedback, float damp)
{
    // The oldest sample is read before its slot is overwritten, so the delay equals the buffer's
    // length. The low-pass in store sits inside the loop, so highs fade faster with each pass.
    const float out = buf[pos];
    store = out * (1.0f - damp) + store * damp;
    buf[pos] = v + store * feedback;
    if (++pos >= buf.size())
        pos = 0;
    return out;
}

float Reverb::AllPass::tick(float v)
{
    const float b = buf[pos];
    buf[pos] = v + b * 0.5f;
    if (++pos >= buf.size())
        pos = 0;
    return b - v;
}

Reverb::Reverb(float roomSize, float damping) : feedback_(roomSize), damp_(damping)
{
    static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int passes[4] = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    for (int i = 0; i < 8; ++i) {
        combL_[i].buf.assign(static_cast<std::size_t>(combs[i]), 0.0f);
        combR_[i].buf.assign(static_cast<std::size_t>(combs[i] + kSpread), 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        apL_[i].buf.assign(static_cast<std::size_t>(passes[i]), 0.0f);
        apR_[i].buf.assign(static_cast<std::size_t>(passes[i] + kSpread), 0.0f);
    }
}

void Reverb::shrinkAt(std::size_t at, float roomSize)
{
    shrinkAt_ = at;
    smallRoom_ = roomSize;
}

void Reverb::process(Stereo& io)
{
    const std::size_t n = io.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float input = (io.l[i] + io.r[i]) * 0.015f;
        // Only the gain changes at shrinkAt_; the lines keep their contents, so the tail decays
        // faster instead of being cut. The index restarts with each call.
        const float feedback = i < shrinkAt_ ? feedback_ : smallRoom_;
        float l = 0.0f, r = 0.0f;
        for (int c = 0; c < 8; ++c) {
            l += combL_[c].tick(input, feedback, damp_);
            r += combR_[c].tick(input, feedback, damp_);
        }
        for (int a = 0; a < 4; ++a) {
            l = apL_[a].tick(l);
            r = apR_[a].tick(r);
        }
        io.l[i] = l;
        io.r[i] = r;
    }
}

void pingPongDelay(Stereo& io, double seconds, float feedback, double toneHz, std::size_t stopAt)
{
    const std::size_t d = static_cast<std::size_t>(seconds * kRate + 0.5);
    const std::size_t n = io.size();
    std::vector<float> bl(d, 0.0f), br(d, 0.0f);
    OnePole tl, tr;
    tl.set(toneHz);
    tr.set(toneHz);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float el = bl[pos];
        const float er = br[pos];
        // The mono input enters on the left; each repeat crosses over.
        const float mono = (io.l[i] + io.r[i]) * 0.5f;
        // Past stopAt the input still enters the left line and sounds once; it just no longer
        // crosses over. Before that, an impulse at frame 0 is heard left at d, right at 2d, left
        // at 3d.
        const float fb = i < stopAt ? feedback : 0.0f;
        bl[pos] = mono + tl.lowpass(er) * fb;
        br[pos] = tr.lowpass(el) * fb;
        io.l[i] = el;
        io.r[i] = er;
        if (++pos >= d)
            pos = 0;
    }
}

void chorus(Stereo& io, double baseMs, double depthMs, double rateHz, float mix)
{
    const std::size_t n = io.size();
    const double base = baseMs * 0.001 * kRate, depth = depthMs * 0.001 * kRate;
    const std::size_t size = static_cast<std::size_t>(base + depth) + 4;
    std::vector<float> hl(size, 0.0f), hr(size, 0.0f);
    Rotor lfoL(rateHz), lfoR(rateHz, kPi / 2.0);
    std::size_t pos = 0;
    auto tap = [&](const std::vector<float>& h, double delay) {
        // Adding size keeps the position positive before the cast. With size 10, pos 2 and delay
        // 3.25, at is 8.75: a quarter of h[8] plus three quarters of h[9].
        const double at = static_cast<double>(pos + size) - delay;
        const std::size_t i = static_cast<std::size_t>(at);
        const float frac = static_cast<float>(at - static_cast<double>(i));
        const float a = h[i % size], b = h[(i + 1) % size];
        return a + (b - a) * frac;
    };
    for (std::size_t i = 0; i < n; ++i) {
        hl[pos] = io.l[i];
        hr[pos] = io.r[i];
        const float wl = tap(hl, base + depth * lfoL.next());
        const float wr = tap(hr, base + depth * lfoR.next());
        io.l[i] += wl * mix;
        io.r[i] += wr * mix;
        if (++pos >= size)
            pos = 0;
    }
}

void widen(Stereo& io, float width)
{
    // Left 1, right 0 at width 2 become 1.5 and -0.5: the sum is still 1.
    for (std::size_t i = 0; i < io.size(); ++i) {
        const float mid = 0.5f * (io.l[i] + io.r[i]);
        const float side = 0.5f * (io.l[i] - io.r[i]) * width;
        io.l[i] = mid + side;
        io.r[i] = mid - side;
    }
}

void monoBelow(Stereo& io, double hz)
{
    // Two filters in series double the slope; b takes a's output, so a must tick first.
    Svf a, b;
    a.set(hz, 0.0f);
    b.set(hz, 0.0f);
    for (std::size_t i = 0; i < io.size(); ++i) {
        const float mid = 0.5f * (io.l[i] + io.r[i]);
        a.tick(0.5f * (io.l[i] - io.r[i]));
        b.tick(a.hp);
        io.l[i] = mid + b.hp;
        io.r[i] = mid - b.hp;
    }
}

} // namespace song
