/*
 * Synthesizes the song's drums, notes, chords and sweeps from oscillators, noise and filters. Each
 * instrument first asks the mixer whether it accepts the sound's bus and returns before rendering
 * if not; otherwise it fills a mono buffer, or a left and right pair, sample by sample and hands
 * it to Mixer::place. Envelopes, oscillators and filters are local and move on with each call, so
 * a call's place in the loop, or behind a condition, decides when its decay starts. The changing
 * state kept here between sounds is metalTone's cache. Noise and random phases are seeded through
 * seedAt.
 */
#include "content/song/instruments.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace song {
namespace {

// The extra sample means a buffer is never empty, even for a zero or negative length, so code that
// indexes from size() - 1 always has an element to reach.
std::vector<float> buffer(double seconds)
{
    return std::vector<float>(static_cast<std::size_t>(std::max(0.0, seconds) * kRate) + 1, 0.0f);
}

// Noise seeds from the sound's start, so two hits never share their noise
// and the same score always gives the same noise.
std::uint32_t seedAt(double t, std::uint32_t salt)
{
    // Multiplication binds tighter than ^, so time and salt are scrambled separately and then
    // combined. Each use in this file passes its own salt (1 to 20); a new sound needs an unused
    // one, or it repeats another's noise when both start together.
    auto x = static_cast<std::uint32_t>(std::llround(t * 1000003.0)) * 0x9e3779b9U ^ salt * 0x85ebca6bU;
    x ^= x >> 15;
    x *= 0x2c1b3c6dU;
    x ^= x >> 12;
    // Setting the lowest bit makes the seed odd, so it can never be zero.
    return x | 1U;
}

// Turns a detune in cents into a frequency ratio: 1200 gives 2.0, an octave, and 7 gives about
// 1.004.
double cents(double c)
{
    return std::pow(2.0, c / 1200.0);
}

// A short ramp at the end of a buffer, so that nothing stops with a click.
void fadeTail(std::vector<float>& v, double seconds = 0.004)
{
    // A buffer shorter than the ramp is faded over its whole length. If n comes out as 0 the loop
    // does not run, so nothing is divided by zero.
    const std::size_t n = std::min(v.size(), static_cast<std::size_t>(seconds * kRate));
    // Counts back from the end, so the very last sample is multiplied by 0. With n = 4 the last
    // four samples are scaled by 0.75, 0.5, 0.25 and 0.
    for (std::size_t i = 0; i < n; ++i)
        v[v.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// Metallic tone of six square waves at inharmonic ratios (the classic drum
// machine's cymbal voice).
struct Metal {
    Pulse osc[6];
    explicit Metal(double scale)
    {
        static const double base[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        // The scale moves all six together and keeps their ratios: at 1.45 the lowest runs at
        // about 298 Hz and the highest at 1160 Hz.
        for (int i = 0; i < 6; ++i)
            osc[i].setHz(base[i] * scale);
    }
    float next()
    {
        float s = 0.0f;
        for (auto& o : osc)
            s += o.next();
        // Averages the six, so the level does not grow with their number.
        return s / 6.0f;
    }
};

// The metallic tone, rendered once per pitch: every cymbal of a kind shares
// it (as on a drum machine, whose oscillators run freely).
const std::vector<float>& metalTone(double scale)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    static std::vector<std::pair<double, std::vector<float>>> cache;
    // The exact comparison of doubles works because callers pass literal constants (1.45 for hats,
    // 1.7 for crashes). A scale computed at run time could miss its entry by a rounding error and
    // be rendered again.
    for (const auto& c : cache)
        if (c.first == scale)
            return c.second;
    Metal metal(scale);
    // Must stay longer than the buffers of hat (at most 1.32 s) and crash (3 s), which index this
    // tone without a bounds check. reverseCrash has a free length and wraps around instead.
    std::vector<float> v(static_cast<std::size_t>(3.2 * kRate));
    for (float& x : v)
        x = metal.next();
    cache.emplace_back(scale, std::move(v));
    return cache.back().second;
}

// A stack of detuned saws for every note of a chord, each voice panned: the
// pads' and stabs' unison. Start phases come from `phases`, in voice order.
struct SawVoice {
    Saw saw;
    float gl, gr;
};

// Returns notes.size() * perNote voices, note by note. `detune` (cents) and `spread` (pan) must
// each hold at least perNote entries, and every note uses the same ones. Each voice draws one
// value from `phases`, so changing the order of the loops changes the sound.
std::vector<SawVoice> sawStack(const std::vector<int>& notes, const double* detune, const float* spread, int perNote,
                               Noise& phases)
{
    std::vector<SawVoice> voices;
    for (int note : notes) {
        for (int k = 0; k < perNote; ++k) {
            SawVoice v;
            v.saw.setHz(noteHz(note) * cents(detune[k]));
            // Maps a noise value in -1..1 to a phase in 0..1. Scattered phases keep the saws from
            // all jumping at once at the start of the note.
            v.saw.phase = 0.5 + 0.5 * phases.next();
            const Pan p(spread[k]);
            v.gl = p.gl;
            v.gr = p.gr;
            voices.push_back(v);
        }
    }
    return voices;
}

// Sums the stack's voices into a left and a right sample.
void sumStack(std::vector<SawVoice>& voices, float& left, float& right)
{
    // Both outputs are overwritten, not added to. Every voice advances by one sample here, so a
    // render loop must call this exactly once per sample.
    left = right = 0.0f;
    for (auto& v : voices) {
        const float x = v.saw.next();
        left += x * v.gl;
        right += x * v.gr;
    }
}

} // namespace

void kick(Mixer& m, double t, float gain)
{
    if (!m.accepts(Bus::Kick))
        return;
    auto v = buffer(0.5);
    Noise noise(seedAt(t, 1));
    OnePole hp;
    hp.set(2500.0);
    double phase = 0.0;
    Decay drop(0.030), snap(0.0025), tail(0.16), clickEnv(0.0015);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        // The pitch starts near 436 Hz (46 + 130 + 260), loses the 260 Hz part within a few
        // milliseconds and settles towards 46 Hz.
        const double f = 46.0 + 130.0 * drop.next() + 260.0 * snap.next();
        // Adding up the phase step by step keeps the sine continuous while its frequency moves;
        // computing sin(kTau * f * tt) from a changing f would bend the pitch wrongly.
        phase += kTau * f / kRate;
        // A 0.8 ms ramp, full level up to 60 ms, then the decay. tail.next() is evaluated only in
        // the last branch, so the decay begins from its start value at 60 ms; calling it for every
        // sample would make the level drop there.
        const double amp = tt < 0.0008 ? tt / 0.0008 : (tt < 0.06 ? 1.0 : tail.next());
        const double body = std::sin(phase) * amp;
        const float click = hp.highpass(noise.next()) * static_cast<float>(clickEnv.next()) * 0.45f;
        // Dividing by tanh(2) brings a body peak of 1 back to 1 before the 0.9, while lower levels
        // are lifted: 0.5 becomes about 0.79. The click is added after the saturation and stays
        // unclipped.
        v[i] = static_cast<float>(std::tanh(2.0 * body) / std::tanh(2.0) * 0.9) + click;
    }
    fadeTail(v);
    // The braces hold bus, gain, pan, reverb send and delay send, in that order. The kick has
    // neither send.
    m.place(t, {Bus::Kick, gain, 0.0f, 0.0f, 0.0f}, v);
    // Reached only when the kick was rendered; the early return above skips the mark as well.
    m.markKick(t);
}

void clap(Mixer& m, double t, float gain)
{
    if (!m.accepts(Bus::Drums))
        return;
    auto l = buffer(0.6), r = buffer(0.6);
    // Separate noise and slightly different filter centres for the two sides make the clap wide.
    Noise nl(seedAt(t, 2)), nr(seedAt(t, 3));
    Svf fl, fr;
    fl.set(1150.0, 0.35f);
    fr.set(1250.0, 0.35f);
    // Four quick bursts (hands not quite together), then the room.
    static const double bursts[4] = {0.0, 0.0105, 0.0205, 0.031};
    Decay burst(0.0045), room(0.15);
    int current = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        // Restarts the burst envelope at each later onset; `current` stops at 3, so bursts[current
        // + 1] stays inside the table. The gaps are about 10 ms against a 4.5 ms decay, so each
        // burst has fallen to roughly a tenth before the next.
        if (current < 3 && tt >= bursts[current + 1]) {
            ++current;
            burst.value = 1.0;
        }
        double env = burst.next();
        // The room decay is first advanced at the last burst, so it starts from there. Taking the
        // larger value, not the sum, keeps that burst from getting louder.
        if (tt >= 0.031)
            env = std::max(env, 0.55 * room.next());
        fl.tick(nl.next());
        fr.tick(nr.next());
        l[i] = static_cast<float>((fl.bp * 1.6 + fl.hp * 0.6) * env);
        r[i] = static_cast<float>((fr.bp * 1.6 + fr.hp * 0.6) * env);
    }
    fadeTail(l);
    fadeTail(r);
    m.place(t, {Bus::Drums, gain, 0.0f, 0.35f, 0.0f}, l, &r);
}

void snare(Mixer& m, double t, float gain, float pan)
{
    if (!m.accepts(Bus::Drums))
        return;
    auto v = buffer(0.45);
    Noise noise(seedAt(t, 4));
    Svf hp;
    hp.set(1800.0, 0.1f);
    double phase = 0.0;
    Decay bend(0.015), body(0.07), wires(0.13), hit(0.004);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The tone starts at about 277 Hz, one and a half times 185, and drops to 185 with a 15 ms
        // time constant.
        const double f = 185.0 * (1.0 + 0.5 * bend.next());
        phase += kTau * f / kRate;
        const double tone = std::sin(phase) * body.next() * 0.7;
        hp.tick(noise.next());
        // Two decays shape the same noise: a 4 ms one for the stick's attack and a 130 ms one for
        // the rattle after it.
        const double rattle = hp.hp * (wires.next() * 0.75 + hit.next() * 0.5);
        v[i] = static_cast<float>(tone + rattle);
    }
    fadeTail(v);
    m.place(t, {Bus::Drums, gain, pan, 0.3f, 0.0f}, v);
}

void hat(Mixer& m, double t, float gain, bool open, float pan)
{
    if (!m.accepts(Bus::Drums))
        return;
    const double decay = open ? 0.22 : 0.032;
    // Six time constants bring the envelope down to about 0.25 % before the buffer ends: 1.32 s
    // for an open hat, 0.19 s for a closed one.
    auto v = buffer(decay * 6.0);
    Noise noise(seedAt(t, 5));
    const std::vector<float>& metal = metalTone(1.45);
    // Centred at 8 kHz and rolled off above 10 kHz: the metal rings, the
    // noise above it (heard as hiss over two minutes) is kept small.
    Svf bp, top;
    bp.set(8000.0, 0.2f);
    top.set(10000.0, 0.0f);
    OnePole hp;
    hp.set(6000.0);
    Decay fall(decay);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        bp.tick(metal[i] * 0.9f + noise.next() * 0.45f);
        top.tick(hp.highpass(bp.bp));
        const double env = fall.next() * (tt < 0.0005 ? tt / 0.0005 : 1.0);
        v[i] = static_cast<float>(top.lp * env * 2.4);
    }
    fadeTail(v);
    m.place(t, {Bus::Drums, gain, pan, open ? 0.15f : 0.05f, 0.0f}, v);
}

void shaker(Mixer& m, double t, float gain, float pan)
{
    if (!m.accepts(Bus::Drums))
        return;
    auto v = buffer(0.15);
    Noise noise(seedAt(t, 6));
    Svf bp;
    bp.set(6500.0, 0.3f);
    Decay fall(0.04);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        bp.tick(noise.next());
        // The 6 ms ramp is much slower than the hat's 0.5 ms, which makes a soft scrape instead of
        // a tick.
        const double env = (tt < 0.006 ? tt / 0.006 : 1.0) * fall.next();
        v[i] = static_cast<float>(bp.bp * env * 1.5);
    }
    fadeTail(v);
    m.place(t, {Bus::Drums, gain, pan, 0.1f, 0.0f}, v);
}

void crash(Mixer& m, double t, float gain, double ring)
{
    if (!m.accepts(Bus::Drums))
        return;
    auto l = buffer(3.0), r = buffer(3.0);
    Noise nl(seedAt(t, 7)), nr(seedAt(t, 8));
    const std::vector<float>& metal = metalTone(1.7);
    Svf hl, hr;
    hl.set(4500.0, 0.1f);
    hr.set(4700.0, 0.1f);
    // A gentle roll-off above 9 kHz: the wash stays, its hiss goes.
    OnePole tl, tr;
    tl.set(9000.0);
    tr.set(9000.0);
    Decay fall(ring), splash(0.03);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        // The metal is the same on both sides and stays in the centre; the width comes from the
        // separate noise and the different filter cutoffs.
        const float mt = metal[i] * 0.5f;
        hl.tick(nl.next() + mt);
        hr.tick(nr.next() + mt);
        // `splash` makes the first moments up to 2.5 times as loud as the plain decay, and is gone
        // after about a tenth of a second.
        const double env = fall.next() * (1.0 + 1.5 * splash.next()) * (tt < 0.001 ? tt / 0.001 : 1.0);
        l[i] = static_cast<float>(tl.lowpass(hl.hp) * env * 0.6);
        r[i] = static_cast<float>(tr.lowpass(hr.hp) * env * 0.6);
    }
    // With the default ring of 0.9 s the crash is still at about 3.6 % after 3 s, so it gets a
    // longer fade than the default 4 ms.
    fadeTail(l, 0.05);
    fadeTail(r, 0.05);
    m.place(t, {Bus::Drums, gain, 0.0f, 0.3f, 0.0f}, l, &r);
}

void tom(Mixer& m, double t, int midi, float gain, float pan)
{
    if (!m.accepts(Bus::Drums))
        return;
    auto v = buffer(0.8);
    Noise noise(seedAt(t, 9));
    OnePole hp;
    hp.set(1500.0);
    const double f0 = noteHz(midi);
    double phase = 0.0;
    Decay bend(0.03), body(0.28), tick(0.003);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The pitch starts at 1.8 times the note and falls to it: MIDI 45 (110 Hz) begins at 198
        // Hz.
        phase += kTau * f0 * (1.0 + 0.8 * bend.next()) / kRate;
        const double b = std::sin(phase) * body.next();
        v[i] = static_cast<float>(std::tanh(1.5 * b)) +
               hp.highpass(noise.next()) * static_cast<float>(tick.next()) * 0.35f;
    }
    fadeTail(v);
    m.place(t, {Bus::Drums, gain, pan, 0.25f, 0.0f}, v);
}

// `length` must be above zero, since both the sweep and the envelope divide by it. The noise is
// seeded from `end`, not from the start of the sound.
void reverseCrash(Mixer& m, double end, double length, float gain)
{
    if (!m.accepts(Bus::Fx))
        return;
    auto l = buffer(length), r = buffer(length);
    Noise nl(seedAt(end, 10)), nr(seedAt(end, 11));
    const std::vector<float>& metal = metalTone(1.7);
    Svf hl, hr;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double x = tt / length; // 0 .. 1 at the end
        // The filters are retuned only every 32 samples to save the pow and the coefficient work.
        // Sample 0 is included, so they are set before their first tick. The cutoff rises from 800
        // to 6400 Hz on the left.
        if (i % 32 == 0) {
            hl.set(800.0 * std::pow(8.0, x), 0.1f);
            hr.set(850.0 * std::pow(8.0, x), 0.1f);
        }
        const float mt = metal[i % metal.size()] * 0.4f;
        hl.tick(nl.next() + mt);
        hr.tick(nr.next() + mt);
        // A decay run backwards: about 0.036 at the start, rising to 1 at `end`.
        const double env = std::exp(-(length - tt) / (0.3 * length));
        l[i] = static_cast<float>(hl.hp * env * 0.5);
        r[i] = static_cast<float>(hr.hp * env * 0.5);
    }
    // Kept very short, so the swell still stops sharply at `end`.
    fadeTail(l, 0.003);
    fadeTail(r, 0.003);
    m.place(end - length, {Bus::Fx, gain, 0.0f, 0.35f, 0.0f}, l, &r);
}

void bassNote(Mixer& m, double t, double length, int midi, float gain, float brightness)
{
    if (!m.accepts(Bus::Bass))
        return;
    // The 0.03 s leaves room for the 20 ms release after `length`, which reaches zero inside the
    // buffer; that is why no fadeTail is needed.
    auto v = buffer(length + 0.03);
    const double f = noteHz(midi);
    Saw saw;
    saw.setHz(f);
    // A fixed start phase gives every bass note the same attack.
    saw.phase = 0.25;
    Rotor sub(f * 0.5);
    Svf lp;
    Decay pluck(0.09);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double p = pluck.next();
        if (i % 16 == 0)
            lp.set(110.0 + (350.0 + 2600.0 * brightness) * p + 250.0 * brightness, 0.25f);
        lp.tick(saw.next());
        const double s = sub.next();
        double amp = tt < 0.002 ? tt / 0.002 : 1.0;
        if (tt > length)
            amp *= std::max(0.0, 1.0 - (tt - length) / 0.02);
        // The amplitude is applied after tanh, so the amount of saturation stays the same while
        // the note fades.
        v[i] = static_cast<float>(std::tanh(1.4 * (lp.lp * 0.75 + s * 0.65)) * amp);
    }
    m.place(t, {Bus::Bass, gain, 0.0f, 0.0f, 0.0f}, v);
}

void subNote(Mixer& m, double t, double length, int midi, float gain)
{
    if (!m.accepts(Bus::Bass))
        return;
    auto v = buffer(length + 0.4);
    const double f = noteHz(midi);
    Rotor s(f);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        double amp = std::min(1.0, tt / 0.06);
        // The 0.35 s release ends inside the 0.4 s added to the buffer. In a note shorter than the
        // 60 ms attack it starts from the level reached so far.
        if (tt > length)
            amp *= std::max(0.0, 1.0 - (tt - length) / 0.35);
        v[i] = s.next() * static_cast<float>(amp);
    }
    m.place(t, {Bus::Bass, gain, 0.0f, 0.0f, 0.0f}, v);
}

// Renders the whole pattern with one oscillator and one filter, whose state carries over from step
// to step; that is what makes slides possible. Pitch, envelope and gate are smoothed per sample,
// while the step logic only changes their targets.
void acidLine(Mixer& m, double t, double stepSeconds, const std::vector<AcidStep>& steps, float gain,
              const Curve& cutoff)
{
    if (!m.accepts(Bus::Arp))
        return;
    const double total = stepSeconds * static_cast<double>(steps.size());
    auto v = buffer(total + 0.05);
    Saw saw;
    Svf lp;
    double freq = 110.0, target = 110.0;
    double env = 0.0, gate = 0.0, gateTarget = 0.0;
    bool accent = false;
    int current = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const int stepIndex = static_cast<int>(tt / stepSeconds);
        const double inStep = tt - stepIndex * stepSeconds;
        // Runs once per step. The 0.05 s past the pattern counts as a step beyond the last, which
        // takes the rest branch and closes the gate.
        if (stepIndex != current) {
            current = stepIndex;
            if (stepIndex < static_cast<int>(steps.size()) && steps[static_cast<std::size_t>(stepIndex)].midi >= 0) {
                const AcidStep& s = steps[static_cast<std::size_t>(stepIndex)];
                target = noteHz(s.midi);
                // A sliding step only moves the target: the pitch glides to it and the filter
                // envelope goes on falling. Any other note jumps to its pitch and reopens the
                // filter.
                if (!s.slide) {
                    freq = target;
                    env = 1.0;
                }
                accent = s.accent;
                gateTarget = 1.0;
            } else {
                // A rest leaves pitch and accent alone, so the note still dying away keeps its
                // colour and level.
                gateTarget = 0.0;
            }
        }
        // The gate closes late in the step unless the next step slides in.
        const bool nextSlides = current + 1 < static_cast<int>(steps.size()) &&
                                steps[static_cast<std::size_t>(current + 1)].slide &&
                                steps[static_cast<std::size_t>(current + 1)].midi >= 0;
        // With steps of 0.125 s the gate starts to close at 0.0875 s. A slide flag on a rest does
        // not hold it open.
        const double wantGate = (inStep > stepSeconds * 0.7 && !nextSlides) ? 0.0 : gateTarget;
        // Moves 6 % of the remaining way each sample, a time constant of about 17 samples, so that
        // opening and closing do not click.
        gate += (wantGate - gate) * 0.06;
        freq += (target - freq) * 0.0015; // slides take about 15 ms
        saw.setHz(freq);
        env *= 1.0 - 1.0 / (0.16 * kRate);
        if (i % 16 == 0) {
            const double base = cutoff(t + tt);
            // `cutoff` is read at song time, t + tt, and the envelope multiplies it: from a base
            // of 400 Hz a plain note peaks at 1400 Hz, an accented one at 2400 Hz.
            lp.set(base * (1.0 + (accent ? 5.0 : 2.5) * env), 0.86f);
        }
        lp.tick(saw.next());
        v[i] = static_cast<float>(std::tanh(2.4 * lp.lp) * gate * (accent ? 1.0 : 0.72));
    }
    fadeTail(v);
    m.place(t, {Bus::Arp, gain, 0.0f, 0.08f, 0.12f}, v);
}

void padChord(Mixer& m, double t, double length, const std::vector<int>& notes, float gain, double attack,
              const Curve& cutoff, double release)
{
    if (!m.accepts(Bus::Pads))
        return;
    // Leaves four release time constants after `length`, where the fade is down to about 2 %;
    // fadeTail removes the rest.
    auto l = buffer(length + release * 4.0), r = buffer(length + release * 4.0);
    static const double detune[7] = {-19.0, -11.0, -5.0, 0.0, 5.0, 11.0, 19.0};
    static const float spread[7] = {-0.9f, 0.6f, -0.3f, 0.0f, 0.3f, -0.6f, 0.9f};
    Noise phases(seedAt(t, 12));
    std::vector<SawVoice> voices = sawStack(notes, detune, spread, 7, phases);
    // Voices with unrelated phases add in power, so dividing by the root of their number keeps the
    // level even across chord sizes: three notes make 21 voices and a factor of about 0.22.
    // Expects at least one note.
    const float norm = 1.0f / std::sqrt(static_cast<float>(voices.size()));
    Svf fl, fr;
    // With 0.35 of `attack` as time constant the chord reaches about 94 % after `attack` seconds.
    // The 5 ms minimum keeps an attack of 0 from starting with a step.
    Decay rise(std::max(0.005, attack * 0.35)), fade(release);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        if (i % 32 == 0) {
            const double c = cutoff(t + tt);
            fl.set(c, 0.15f);
            fr.set(c * 1.03, 0.15f);
        }
        float sl, sr;
        sumStack(voices, sl, sr);
        fl.tick(sl * norm);
        fr.tick(sr * norm);
        double amp = 1.0 - rise.next();
        // `fade` is first advanced after `length`, so the release starts there, from whatever
        // level the rise has reached.
        if (tt > length)
            amp *= fade.next();
        l[i] = static_cast<float>(fl.lp * amp);
        r[i] = static_cast<float>(fr.lp * amp);
    }
    fadeTail(l, 0.02);
    fadeTail(r, 0.02);
    m.place(t, {Bus::Pads, gain, 0.0f, 0.35f, 0.0f}, l, &r);
}

void leadNote(Mixer& m, double t, double length, int midi, float gain, float brightness, float reverb, float delay)
{
    if (!m.accepts(Bus::Lead))
        return;
    const double release = 0.09;
    auto l = buffer(length + release * 5.0), r = buffer(length + release * 5.0);
    static const double detune[5] = {-12.0, -6.0, 0.0, 6.0, 12.0};
    static const float spread[5] = {-0.7f, 0.35f, 0.0f, -0.35f, 0.7f};
    const double f = noteHz(midi);
    Saw saws[5];
    float gl[5], gr[5];
    Noise phases(seedAt(t, 13));
    for (int k = 0; k < 5; ++k) {
        saws[k].phase = 0.5 + 0.5 * phases.next();
        const Pan p(spread[k]);
        gl[k] = p.gl;
        gr[k] = p.gr;
    }
    Pulse sub;
    Svf fl, fr;
    Decay open(0.18), settle(0.15), fade(release);
    double openNow = 1.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double o = open.next();
        const double st = settle.next();
        if (i % 16 == 0) {
            // Vibrato starts at 0.22 s and grows over 0.3 s to 0.12 semitones either way, so short
            // notes stay straight. The same bend goes to the saws and the square, which keeps them
            // in tune with each other.
            const double vibDepth = tt < 0.22 ? 0.0 : std::min(1.0, (tt - 0.22) / 0.3) * 0.12;
            const double bend = std::pow(2.0, vibDepth * std::sin(kTau * 5.5 * tt) / 12.0);
            for (int k = 0; k < 5; ++k)
                saws[k].setHz(f * bend * cents(detune[k]));
            sub.setHz(f * 0.5 * bend);
            openNow = o;
            // At brightness 0 the cutoff falls from 2900 to 900 Hz, at 1 from 12400 to 4400 Hz.
            const double c = 900.0 + (2000.0 + 6000.0 * brightness) * openNow + 3500.0 * brightness;
            fl.set(c, 0.2f);
            fr.set(c, 0.2f);
        }
        float sl = 0.0f, sr = 0.0f;
        for (int k = 0; k < 5; ++k) {
            const float s = saws[k].next();
            sl += s * gl[k];
            sr += s * gr[k];
        }
        // The square goes equally to both sides, so the low octave stays centred under the spread
        // saws.
        const float sq = sub.next() * 0.35f;
        fl.tick(sl * 0.42f + sq);
        fr.tick(sr * 0.42f + sq);
        // After a 4 ms attack the note settles from full level to 0.75.
        double amp = tt < 0.004 ? tt / 0.004 : 0.75 + 0.25 * st;
        if (tt > length)
            amp *= fade.next();
        l[i] = static_cast<float>(fl.lp * amp);
        r[i] = static_cast<float>(fr.lp * amp);
    }
    fadeTail(l);
    fadeTail(r);
    m.place(t, {Bus::Lead, gain, 0.0f, reverb, delay}, l, &r);
}

void pluck(Mixer& m, double t, int midi, float gain, float pan, float brightness)
{
    if (!m.accepts(Bus::Arp))
        return;
    auto v = buffer(0.9);
    const double f = noteHz(midi);
    Saw a, b;
    a.setHz(f * cents(-7.0));
    b.setHz(f * cents(7.0));
    b.phase = 0.4;
    Pulse p;
    p.setHz(f);
    Svf lp;
    Decay close(0.07), fall(0.22);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double c = close.next();
        if (i % 16 == 0)
            lp.set(300.0 + (2000.0 + 5000.0 * brightness) * c, 0.25f);
        lp.tick((a.next() + b.next()) * 0.35f + p.next() * 0.2f);
        const double amp = (tt < 0.001 ? tt / 0.001 : 1.0) * fall.next();
        v[i] = static_cast<float>(lp.lp * amp);
    }
    fadeTail(v);
    m.place(t, {Bus::Arp, gain, pan, 0.2f, 0.3f}, v);
}

void bell(Mixer& m, double t, int midi, float gain, float pan)
{
    if (!m.accepts(Bus::Fx))
        return;
    auto v = buffer(5.0);
    const double f = noteHz(midi);
    Noise noise(seedAt(t, 14));
    OnePole hp;
    hp.set(3000.0);
    Rotor modulator(f * 3.5), partialTone(f * 2.76);
    Decay brightEnv(0.25), partialEnv(0.4), ring(1.6), tickEnv(0.004);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        // The modulation index falls from 2.9 to 0.4, so the strike is rich in overtones and the
        // ring ends close to a pure sine. A modulator at 3.5 times the note puts those overtones
        // at non-harmonic places such as 2.5 and 4.5 times.
        const double index = 2.5 * brightEnv.next() + 0.4;
        const double carrier = std::sin(kTau * f * tt + index * modulator.next());
        const double partial = 0.25 * partialTone.next() * partialEnv.next();
        const double amp = (tt < 0.0005 ? tt / 0.0005 : 1.0) * ring.next();
        const float tick = hp.highpass(noise.next()) * static_cast<float>(tickEnv.next()) * 0.8f;
        v[i] = static_cast<float>((carrier + partial) * amp * 0.6) + tick;
    }
    fadeTail(v, 0.05);
    m.place(t, {Bus::Fx, gain, pan, 0.45f, 0.35f}, v);
}

void stab(Mixer& m, double t, const std::vector<int>& notes, float gain, Hit size, bool echo)
{
    if (!m.accepts(Bus::Fx))
        return;
    // The arithmetic below relies on the order of Hit: Small is 0, Medium 1 and Big 2. `s` also
    // lengthens the filter's decay, to 0.06, 0.14 and 0.22 s.
    const int s = static_cast<int>(size);
    const double decay = s == 0 ? 0.16 : (s == 1 ? 0.32 : 0.75);
    auto l = buffer(decay * 6.0), r = buffer(decay * 6.0);
    static const double detune[3] = {-8.0, 0.0, 8.0};
    static const float spread[3] = {-0.6f, 0.0f, 0.6f};
    Noise phases(seedAt(t, 15));
    std::vector<SawVoice> voices = sawStack(notes, detune, spread, 3, phases);
    const float norm = 1.3f / std::sqrt(static_cast<float>(voices.size()));
    Noise noise(seedAt(t, 16));
    OnePole hp;
    hp.set(3000.0);
    Svf fl, fr;
    double boomPhase = 0.0;
    Decay close(0.06 + 0.08 * s), fall(decay), crackEnv(0.006), boomBend(0.05), boomEnv(s == 2 ? 0.7 : 0.25);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double cl = close.next();
        if (i % 16 == 0) {
            const double c = 600.0 + 9000.0 * cl;
            fl.set(c, 0.3f);
            fr.set(c * 1.05, 0.3f);
        }
        float sl, sr;
        sumStack(voices, sl, sr);
        fl.tick(sl * norm);
        fr.tick(sr * norm);
        const double amp = (tt < 0.0003 ? tt / 0.0003 : 1.0) * fall.next();
        const float crack = hp.highpass(noise.next()) * static_cast<float>(crackEnv.next()) * 1.2f;
        double boom = 0.0;
        // Small has no boom. For the others its pitch falls from 76 to 36 Hz, and for Big it rings
        // with 0.7 s instead of 0.25 s.
        if (s > 0) {
            boomPhase += kTau * (36.0 + 40.0 * boomBend.next()) / kRate;
            boom = std::tanh(1.5 * std::sin(boomPhase) * boomEnv.next()) * 0.55;
        }
        l[i] = static_cast<float>(fl.lp * amp + boom) + crack;
        r[i] = static_cast<float>(fr.lp * amp + boom) + crack;
    }
    fadeTail(l, 0.02);
    fadeTail(r, 0.02);
    m.place(t, {Bus::Fx, gain, 0.0f, 0.3f, echo ? (s == 2 ? 0.08f : 0.15f) : 0.0f}, l, &r);
    if (size == Hit::Big)
        crash(m, t, gain * 0.7f);
}

void finalChord(Mixer& m, double t, double until, const std::vector<int>& notes, float gain)
{
    if (!m.accepts(Bus::Fx))
        return;
    // 48 dB down by `until` (5.5 time constants), inaudible under the
    // song's level, and on to 60 dB a little after.
    const double tau = std::max(0.05, (until - t) / 5.5);
    auto l = buffer((until - t) * 1.25), r = buffer((until - t) * 1.25);
    static const double detune[3] = {-9.0, 0.0, 9.0};
    static const float spread[3] = {-0.7f, 0.0f, 0.7f};
    Noise phases(seedAt(t, 19));
    std::vector<SawVoice> voices = sawStack(notes, detune, spread, 3, phases);
    const float norm = 1.2f / std::sqrt(static_cast<float>(voices.size()));
    std::vector<Rotor> partials;
    for (int n : notes)
        partials.emplace_back(noteHz(n) * 2.0);
    Noise noise(seedAt(t, 20));
    OnePole hp;
    hp.set(2500.0);
    Svf fl, fr;
    double boomPhase = 0.0;
    // The chord's filter closes with the ring, so the tail darkens as a
    // struck string does; the boom and the crack are over first.
    Decay fall(tau), close(tau * 1.5), shimmer(tau * 0.6), crackEnv(0.008), boomBend(0.06), boomEnv(tau * 0.8);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double cl = close.next();
        if (i % 16 == 0) {
            const double c = 700.0 + 8000.0 * cl;
            fl.set(c, 0.25f);
            fr.set(c * 1.04, 0.25f);
        }
        float sl, sr;
        sumStack(voices, sl, sr);
        fl.tick(sl * norm);
        fr.tick(sr * norm);
        float bellTone = 0.0f;
        for (Rotor& p : partials)
            bellTone += p.next();
        const double amp = (tt < 0.0004 ? tt / 0.0004 : 1.0) * fall.next();
        const double bellAmp = 0.18 * shimmer.next() / std::sqrt(static_cast<double>(partials.size()));
        const float crack = hp.highpass(noise.next()) * static_cast<float>(crackEnv.next()) * 1.3f;
        boomPhase += kTau * (38.0 + 45.0 * boomBend.next()) / kRate;
        const double boom = std::tanh(1.6 * std::sin(boomPhase) * boomEnv.next()) * 0.45;
        const double common = boom + bellTone * bellAmp;
        l[i] = static_cast<float>(fl.lp * amp + common) + crack;
        r[i] = static_cast<float>(fr.lp * amp + common) + crack;
    }
    fadeTail(l, 0.02);
    fadeTail(r, 0.02);
    m.place(t, {Bus::Fx, gain, 0.0f, 0.3f, 0.0f}, l, &r);
}

void riser(Mixer& m, double t0, double t1, float gain)
{
    if (!m.accepts(Bus::Fx))
        return;
    const double length = t1 - t0;
    auto l = buffer(length), r = buffer(length);
    Noise nl(seedAt(t0, 17)), nr(seedAt(t0, 18));
    Svf bl, br, tone;
    Saw saw;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        // Clamped so that pitch and level cannot pass their final values at t1.
        const double x = std::min(1.0, tt / length);
        if (i % 32 == 0) {
            // Noise centre and tone rise by equal ratios in equal times: the noise from 300 to
            // 9000 Hz, the saw 2.5 octaves from 110 to about 622 Hz.
            const double c = 300.0 * std::pow(30.0, x);
            bl.set(c, 0.5f);
            br.set(c * 1.07, 0.5f);
            tone.set(3000.0, 0.1f);
            saw.setHz(110.0 * std::pow(2.0, 2.5 * x));
        }
        bl.tick(nl.next());
        br.tick(nr.next());
        tone.tick(saw.next());
        // The square holds the level back for a late build: a quarter at halfway.
        const double amp = x * x;
        const float tn = tone.lp * 0.25f;
        l[i] = static_cast<float>((bl.bp + tn) * amp);
        r[i] = static_cast<float>((br.bp + tn) * amp);
    }
    fadeTail(l, 0.005);
    fadeTail(r, 0.005);
    m.place(t0, {Bus::Fx, gain, 0.0f, 0.3f, 0.0f}, l, &r);
}

void subSwell(Mixer& m, double t0, double t1, int midi, float gain)
{
    if (!m.accepts(Bus::Bass))
        return;
    const double length = t1 - t0;
    auto v = buffer(length);
    const double f = noteHz(midi);
    Rotor s(f);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = static_cast<double>(i) / kRate / length;
        // Squared sine: zero at both ends, full in the middle, and flat where it meets zero, so
        // the swell has no audible edge and needs no fadeTail. t1 must be later than t0, since x
        // divides by the length.
        const double w = std::sin(kPi * x);
        v[i] = s.next() * static_cast<float>(w * w);
    }
    m.place(t0, {Bus::Bass, gain, 0.0f, 0.0f, 0.0f}, v);
}

} // namespace song
