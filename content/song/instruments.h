// instruments.h: the song's instruments. Each call renders one sound (a drum
// hit, a note, a chord, a sweep) and places it in the mixer at a song time.
// Levels are set so that gain 1 is a full, normal hit; the score balances
// them with its own gains. Deterministic: noise is seeded from the start time.
// Used by score.cpp at build time. Times and lengths in seconds, notes as MIDI
// numbers (69 = A4 = 440 Hz).
#pragma once

#include <functional>
#include <vector>

#include "content/song/mixer.h"

namespace song {

// A time-varying value, such as a filter cutoff that opens over a section;
// called with the song time in seconds.
using Curve = std::function<double(double)>;

// --- drums ---
void kick(Mixer& m, double t, float gain);
void clap(Mixer& m, double t, float gain);
void snare(Mixer& m, double t, float gain, float pan = 0.0f);
void hat(Mixer& m, double t, float gain, bool open, float pan);
void shaker(Mixer& m, double t, float gain, float pan);
// `ring`: the time constant of its decay (s); a short one chokes it.
void crash(Mixer& m, double t, float gain, double ring = 0.9);
void tom(Mixer& m, double t, int midi, float gain, float pan);
// A crash played backwards, swelling into `end`.
void reverseCrash(Mixer& m, double end, double length, float gain);

// --- bass ---
// One bass note: a saw with a sine an octave below, a plucky low-pass.
// `brightness` 0..1 opens the filter.
void bassNote(Mixer& m, double t, double length, int midi, float gain, float brightness);
// A long sub note (pure sine with a soft start), for breakdowns.
void subNote(Mixer& m, double t, double length, int midi, float gain);

// One step of the acid line: a 16th note, slid into from the step before
// when `slide` is set, louder and brighter when `accent` is set.
struct AcidStep {
    int midi; // -1 for a rest
    bool accent;
    bool slide;
};
// The whole acid line from `t`, one step per 16th. `cutoff` is the filter's
// base frequency over song time.
void acidLine(Mixer& m, double t, double stepSeconds, const std::vector<AcidStep>& steps, float gain,
              const Curve& cutoff);

// --- harmony ---
// A chord of detuned saws with a soft attack, low-passed at `cutoff`.
// `release` is the time constant of its fade after `length`.
void padChord(Mixer& m, double t, double length, const std::vector<int>& notes, float gain, double attack,
              const Curve& cutoff, double release = 0.7);
// A lead note: a stack of five detuned saws over a square an octave below,
// with a filter that opens on the attack and a vibrato that comes in late.
void leadNote(Mixer& m, double t, double length, int midi, float gain, float brightness, float reverb, float delay);
// A short plucked note (arpeggios).
void pluck(Mixer& m, double t, int midi, float gain, float pan, float brightness);
// A bell (two-operator FM) with a hard, clean attack: the intro's pings.
void bell(Mixer& m, double t, int midi, float gain, float pan);

// --- accents and sweeps ---
enum class Hit { Small, Medium, Big };
// A chord stab for a cue: a sharp transient, a bright chord that closes
// quickly and, for the larger ones, a sub boom (and a crash for Big).
// `echo` false keeps it out of the delay (for hits in quick succession).
void stab(Mixer& m, double t, const std::vector<int>& notes, float gain, Hit size, bool echo = true);
// The song's last hit: a wide chord (saws and bell partials) over a low boom
// and a crack, which rings out on its own, over 40 dB down by `until`.
void finalChord(Mixer& m, double t, double until, const std::vector<int>& notes, float gain);
// Noise and a rising tone from t0, building to t1, then cut.
void riser(Mixer& m, double t0, double t1, float gain);
// A low swell without any attack (a sine that fades in and out), for the
// beatless intro: weight under the accents without sounding like a drum.
void subSwell(Mixer& m, double t0, double t1, int midi, float gain);

} // namespace song
