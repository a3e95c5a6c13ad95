#include "content/song/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/song/instruments.h"
#include "demo/cue_tables.h"

namespace song {
namespace {

double bt(double beat)
{
    return beat * kBeatSeconds;
}
float db(float d)
{
    return dbToGain(d);
}
double ms(int milliseconds)
{
    return milliseconds / 1000.0;
}

double sceneCue(int i)
{
    return ms(demo::kSceneCues[static_cast<std::size_t>(i)].start);
}
double introCue(int i)
{
    return ms(demo::kIntroCues[static_cast<std::size_t>(i)].start);
}
// The beat (fractional) on which a cue falls.
double cueBeat(int i)
{
    return sceneCue(i) / kBeatSeconds;
}

// Two cues closer than this sound as one accent, halfway between them, so
// the one hit is near both.
constexpr double kMergeSeconds = 0.025;

double accentTime(double t)
{
    auto check = [&](double other) {
        return other != t && std::fabs(other - t) < kMergeSeconds ? (other + t) * 0.5 : -1.0;
    };
    for (const auto& c : demo::kIntroCues)
        if (double mid = check(ms(c.start)); mid >= 0.0)
            return mid;
    for (const auto& c : demo::kSceneCues)
        if (double mid = check(ms(c.start)); mid >= 0.0)
            return mid;
    return t;
}

// True when a cue's accent lands close to time t: the kick there gives way
// to the accent, so the two do not flam.
bool accentNear(double t, double before = 0.07, double after = 0.09)
{
    for (const auto& c : demo::kSceneCues) {
        const double a = accentTime(ms(c.start));
        if (a > t - before && a < t + after)
            return true;
    }
    return false;
}

// An accent off the 16th-note grid would flam against the grid's hats, bass
// and arpeggios next to it. Around such an accent the groove makes room
// (a short break from 110 ms before it to 90 ms after), so the hit lands in
// its own space and reads as a push or a lay-back, not as a sloppy double.
constexpr double kOffGrid = 0.015;
constexpr double kRoomBefore = 0.11, kRoomAfter = 0.09;

bool offGrid(double t)
{
    const double sixteenth = kBeatSeconds / 4.0;
    const double q = t / sixteenth;
    return std::fabs(q - std::round(q)) * sixteenth > kOffGrid;
}

// True when a grid event at t would fall in the room kept around an
// off-grid accent.
bool roomForAccent(double t)
{
    for (const auto& c : demo::kSceneCues) {
        const double a = accentTime(ms(c.start));
        if (offGrid(a) && t > a - kRoomBefore && t < a + kRoomAfter)
            return true;
    }
    return false;
}

// Where a swell into an accent at t stops: at the start of the room kept
// before an off-grid accent (the breath before the hit), else at t.
double swellEnd(double t)
{
    const double a = accentTime(t);
    return offGrid(a) ? a - kRoomBefore : t;
}

// --- harmony ------------------------------------------------------------

struct Chord {
    int bass;              // bass root (MIDI)
    std::vector<int> pad;  // pad voicing
    std::vector<int> stab; // stab voicing
    std::vector<int> arp;  // arpeggio tones, low to high
};

const Chord kAm{45, {57, 60, 64, 69}, {69, 72, 76}, {57, 60, 64, 69, 72, 76}};
const Chord kF{41, {53, 57, 60, 64}, {65, 69, 72}, {53, 57, 60, 65, 69, 72}};
const Chord kC{48, {55, 60, 64, 67}, {67, 72, 76}, {55, 60, 64, 67, 72, 76}};
const Chord kG{43, {55, 59, 62, 67}, {67, 71, 74}, {55, 59, 62, 67, 71, 74}};
const Chord kE{40, {56, 59, 64, 68}, {64, 68, 71}, {52, 56, 59, 64, 68, 71}};
const Chord kEsus{40, {57, 59, 64, 69}, {64, 69, 71}, {52, 57, 59, 64, 69, 71}};
const Chord kD{38, {57, 62, 66, 69}, {66, 69, 74}, {50, 54, 57, 62, 66, 69}};
const Chord kA{45, {57, 61, 64, 69}, {69, 73, 76, 81}, {57, 61, 64, 69, 73, 76}};
// The breakdown's own harmony, a fourth up in D minor: Dm9, B-flat major 7,
// G minor 9, then E to lead back home.
const Chord kDm{38, {57, 60, 62, 65, 69}, {62, 65, 69}, {50, 53, 57, 62, 65, 69}};
const Chord kBb{34, {53, 57, 58, 62, 65}, {62, 65, 70}, {46, 50, 53, 58, 62, 65}};
const Chord kGm{31, {53, 57, 58, 62, 67}, {62, 67, 70}, {55, 58, 62, 65, 67, 70}};
// E minor, for the verse's turn away from the main loop.
const Chord kEm{40, {55, 59, 64, 67}, {64, 67, 71}, {52, 55, 59, 64, 67, 71}};

Chord transposed(const Chord& c, int by)
{
    Chord out = c;
    out.bass += by;
    for (auto* v : {&out.pad, &out.stab, &out.arp})
        for (int& n : *v)
            n += by;
    return out;
}
std::vector<int> up(std::vector<int> v, int by)
{
    for (int& n : v)
        n += by;
    return v;
}

// From the bridge on, the song is a whole tone higher, in B minor: the last
// drop lifts. The main loop there is Bm, G, D, A.
constexpr int kLift = 2;
const Chord kBm = transposed(kAm, kLift);
const Chord kGLift = transposed(kF, kLift);
const Chord kDLift = transposed(kC, kLift);
const Chord kALift = transposed(kG, kLift);

struct Span {
    const Chord* chord;
    double beats;
};
using Progression = std::vector<Span>;

// The main loop of the song: A minor, F, C, G, two bars each.
const Progression kMain{{&kAm, 8}, {&kF, 8}, {&kC, 8}, {&kG, 8}};
const Progression kLifted{{&kBm, 8}, {&kGLift, 8}, {&kDLift, 8}, {&kALift, 8}};
const Progression kBreak{{&kDm, 8}, {&kBb, 8}, {&kGm, 8}, {&kE, 8}};
// The groove walks down from A minor to E (A minor, G, F, E), so the
// hook's loop is first heard complete in the drop.
const Progression kGroove{{&kAm, 8}, {&kG, 8}, {&kF, 8}, {&kE, 8}};
// The verse, the song's B section: it starts away from home, on F, climbs
// through G and E minor and only comes home to A minor in its last bar.
const Progression kVerse{{&kF, 8}, {&kG, 8}, {&kEm, 8}, {&kAm, 4}};
// The second drop: the hook's first half over the main loop, then a new
// answer over D minor, E minor, F and G (the G the bridge pivots on).
const Progression kPeak{{&kAm, 8}, {&kF, 8}, {&kDm, 4}, {&kEm, 4}, {&kF, 2}, {&kG, 2}};
// The acid section leaves the loop too: A minor, C, D minor, then E, the
// dominant that pulls back into A minor for the second drop.
const Progression kAcid{{&kAm, 8}, {&kC, 8}, {&kDm, 8}, {&kE, 8}};

const Chord& chordAt(const Progression& p, double startBeat, double beat)
{
    double at = startBeat;
    for (;;) {
        for (const Span& s : p) {
            if (beat < at + s.beats)
                return *s.chord;
            at += s.beats;
        }
    }
}

// Plays the progression's pads from startBeat to endBeat; the last chord
// fades with `release`.
void pads(Mixer& m, const Progression& p, double startBeat, double endBeat, float gain, double attack,
          const Curve& cutoff, double release = 0.7)
{
    double at = startBeat;
    while (at < endBeat) {
        for (const Span& s : p) {
            if (at >= endBeat)
                break;
            const double end = std::min(endBeat, at + s.beats);
            padChord(m, bt(at), bt(end) - bt(at), s.chord->pad, gain, attack, cutoff, end >= endBeat ? release : 0.7);
            at = end;
        }
    }
}

Curve constant(double v)
{
    return [v](double) { return v; };
}
// Exponential glide from a to b between two song times.
Curve sweep(double t0, double t1, double a, double b)
{
    return [=](double t) {
        const double x = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
        return a * std::pow(b / a, x);
    };
}

// --- melody -------------------------------------------------------------

struct Note {
    int step; // in 16ths from the phrase start
    int length;
    int midi;
};

int parsePitch(const std::string& s)
{
    static const int names[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int pc = names[s[0] - 'A'];
    std::size_t i = 1;
    if (i < s.size() && s[i] == '#')
        pc += 1, ++i;
    else if (i < s.size() && s[i] == 'b')
        pc -= 1, ++i;
    const int octave = std::atoi(s.c_str() + i);
    return 12 * (octave + 1) + pc;
}

// "A4:3 C5:3 -:2 | ..." -> notes; lengths in 16ths; "-" rests; "|" is only
// for the reader.
std::vector<Note> phrase(const char* text)
{
    std::vector<Note> out;
    int step = 0;
    const std::string all(text);
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t end = std::min(all.find(' ', pos), all.size());
        const std::string tok = all.substr(pos, end - pos);
        pos = end + 1;
        if (tok.empty() || tok == "|")
            continue;
        const std::size_t colon = tok.find(':');
        const int len = std::atoi(tok.c_str() + colon + 1);
        if (tok[0] != '-')
            out.push_back({step, len, parsePitch(tok.substr(0, colon))});
        step += len;
    }
    return out;
}

// The hook: eight bars over the main loop.
const std::vector<Note>& hook()
{
    static const std::vector<Note> notes = phrase("A4:3 C5:3 E5:2 A5:3 G5:3 E5:2 | G5:3 E5:3 D5:2 E5:8 | "
                                                  "A4:3 C5:3 F5:2 A5:3 G5:3 F5:2 | E5:3 C5:3 A4:2 C5:8 | "
                                                  "G4:3 C5:3 E5:2 G5:3 E5:3 G5:2 | A5:3 G5:3 E5:2 C5:4 D5:4 | "
                                                  "B4:3 D5:3 G5:2 B5:3 A5:3 G5:2 | A5:3 G5:3 D5:2 E5:4 -:4");
    return notes;
}

// The verse's own tune over its B-section chords (F, G, E minor, A minor):
// it rises where the hook falls, and ends on the home note.
const std::vector<Note>& verseTune()
{
    static const std::vector<Note> notes = phrase("A4:2 C5:2 F5:3 E5:1 F5:2 A5:4 G5:2 | F5:6 E5:2 C5:4 A4:4 | "
                                                  "B4:2 D5:2 G5:3 F5:1 G5:2 B5:4 A5:2 | G5:6 D5:2 B4:4 D5:4 | "
                                                  "E5:2 G5:2 B5:3 A5:1 G5:2 E5:4 D5:2 | E5:6 G5:2 B5:4 A5:4 | "
                                                  "C6:4 B5:2 A5:2 E5:8");
    return notes;
}

// The hook's first half, then its answer over the second drop's new chords
// (D minor, E minor, F, G).
const std::vector<Note>& hookWithAnswer()
{
    static const std::vector<Note> notes = [] {
        std::vector<Note> out;
        for (const Note& n : hook())
            if (n.step < 64)
                out.push_back(n);
        for (Note n : phrase("D5:3 F5:3 A5:2 D6:3 C6:3 A5:2 | B5:3 G5:3 E5:2 G5:3 B5:3 E6:2 | C6:4 A5:4 B5:4 D6:4")) {
            n.step += 64;
            out.push_back(n);
        }
        return out;
    }();
    return notes;
}

// The second theme: a falling line above the hook over the main loop, in
// the hook's gaps (its long notes fall where the hook moves). First heard on
// bells in the first drop, varied in the breakdown, back in the last drop.
const std::vector<Note>& counterMelody()
{
    static const std::vector<Note> notes = phrase("C6:12 B5:4 | A5:16 | A5:12 G5:4 | F5:8 A5:8 | "
                                                  "G5:12 E5:4 | G5:8 C6:8 | B5:12 A5:4 | G5:8 B5:4 D6:4");
    return notes;
}

// The second theme developed for the second drop: the same notes pushed
// into a 3-3-2 rhythm that climbs to them (each bar's long note now lands
// on an off-beat), then long notes under the hook's answer.
const std::vector<Note>& counterMelodyPushed()
{
    static const std::vector<Note> notes = phrase("E5:6 A5:6 C6:4 | B5:6 A5:10 | C5:6 F5:6 A5:4 | G5:6 F5:6 A5:4 | "
                                                  "F5:16 | E5:16 | F5:8 G5:8");
    return notes;
}

// The second theme varied for the breakdown: the same falling shape in
// D minor over its new chords, turning to E at the end.
const std::vector<Note>& counterMelodyInD()
{
    static const std::vector<Note> notes = phrase("F5:12 E5:4 | D5:16 | D5:12 C5:4 | Bb4:8 D5:8 | "
                                                  "D5:12 Bb4:4 | G4:8 Bb4:8 | B4:12 A4:4 | G#4:8 B4:4 E5:4");
    return notes;
}

// Plays a phrase on bells from startBeat, an octave up when `octave` is set,
// alternating left and right.
void bellPhrase(Mixer& m, const std::vector<Note>& notes, double startBeat, double endBeat, int transpose, float gainDb,
                bool octave)
{
    int i = 0;
    for (const Note& n : notes) {
        const double b = startBeat + n.step * 0.25;
        if (b >= endBeat)
            break;
        const float pan = (i++ % 2) ? 0.55f : -0.55f;
        bell(m, bt(b), n.midi + transpose, db(gainDb), pan);
        if (octave)
            bell(m, bt(b), n.midi + transpose + 12, db(gainDb - 5.0f), -pan);
    }
}

// Two steps down the A minor scale: the harmony line under the hook.
int thirdBelow(int midi)
{
    static const int scale[7] = {9, 11, 0, 2, 4, 5, 7};
    const int pc = midi % 12;
    for (int i = 0; i < 7; ++i) {
        if (scale[i] == pc) {
            const int lower = scale[(i + 5) % 7];
            int d = pc - lower;
            if (d <= 0)
                d += 12;
            return midi - d;
        }
    }
    return midi - 3;
}

struct LeadVoice {
    float gainDb;
    float brightness;
    int transpose = 0;
    bool harmony = false;
    bool pluckDouble = false;
    float reverb = 0.25f;
    float delay = 0.2f;
};

// Plays a phrase from startBeat, up to (not including) endBeat; a note that
// would start before `notBefore` waits for it (the first note of a drop
// lands with the impact).
void playPhrase(Mixer& m, const std::vector<Note>& notes, double startBeat, double endBeat, const LeadVoice& v,
                double notBefore = 0.0)
{
    for (const Note& n : notes) {
        const double b = startBeat + n.step * 0.25;
        if (b >= endBeat)
            break;
        double t = bt(b);
        const double end = bt(std::min(endBeat, b + n.length * 0.25));
        if (t < notBefore)
            t = notBefore;
        const double length = std::max(0.05, (end - t) * 0.92);
        const int midi = n.midi + v.transpose;
        leadNote(m, t, length, midi, db(v.gainDb), v.brightness, v.reverb, v.delay);
        if (v.harmony)
            leadNote(m, t, length, thirdBelow(midi), db(v.gainDb - 5.0f), v.brightness * 0.8f, v.reverb, v.delay);
        if (v.pluckDouble)
            pluck(m, t, midi + 12, db(v.gainDb - 8.0f), 0.3f, 0.8f);
    }
}

// --- drums --------------------------------------------------------------

// Where each drum sits in the mix; the sections' levels are relative to it.
constexpr float kClapTrim = 5.0f;
constexpr float kHatTrim = 5.0f;
constexpr float kOpenHatTrim = 4.0f;

// Kicks on every beat in [b0, b1), except where an accent takes the beat.
void kicks(Mixer& m, int b0, int b1, float gainDb)
{
    for (int b = b0; b < b1; ++b)
        if (!accentNear(bt(b)) && !roomForAccent(bt(b)))
            kick(m, bt(b), db(gainDb));
}

// Claps on beats two and four of each bar.
void claps(Mixer& m, int b0, int b1, float gainDb, bool withSnare = false)
{
    for (int b = b0; b < b1; ++b) {
        if (b % 2 == 1 && !accentNear(bt(b)) && !roomForAccent(bt(b))) {
            clap(m, bt(b), db(gainDb + kClapTrim));
            if (withSnare)
                snare(m, bt(b), db(gainDb + kClapTrim - 6.0f));
        }
    }
}

void offbeatHats(Mixer& m, int b0, int b1, float gainDb, bool open = false)
{
    const float trim = open ? kOpenHatTrim : kHatTrim;
    for (int b = b0; b < b1; ++b)
        if (!roomForAccent(bt(b + 0.5)))
            hat(m, bt(b + 0.5), db(gainDb + trim), open, open ? -0.35f : 0.35f);
}

// 16th hats with the off-beat strongest, alternating a little left and right.
void rollingHats(Mixer& m, int b0, int b1, float gainDb)
{
    static const float accent[4] = {0.35f, 0.55f, 1.0f, 0.5f};
    for (int b = b0; b < b1; ++b)
        for (int s = 0; s < 4; ++s)
            if (!roomForAccent(bt(b + s * 0.25)))
                hat(m, bt(b + s * 0.25), db(gainDb + kHatTrim) * accent[s], false, s % 2 ? 0.5f : -0.45f);
}

// 16th shakers, the off-beat strongest, swaying from side to side.
void shakers(Mixer& m, int b0, int b1, float gainDb)
{
    for (int b = b0; b < b1; ++b)
        for (int s = 0; s < 4; ++s)
            if (!roomForAccent(bt(b + s * 0.25)))
                shaker(m, bt(b + s * 0.25), db(gainDb + (s == 2 ? 0.0f : -5.0f)), (b % 2) ? 0.6f : -0.6f);
}

// A snare roll from b0 to b1 in steps of `step` beats, getting louder.
void snareRoll(Mixer& m, double b0, double b1, double step, float fromDb, float toDb)
{
    const int count = static_cast<int>(std::round((b1 - b0) / step));
    for (int i = 0; i < count; ++i) {
        const float x = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 1.0f;
        if (roomForAccent(bt(b0 + i * step)))
            continue;
        snare(m, bt(b0 + i * step), db(fromDb + (toDb - fromDb) * x), i % 2 ? 0.15f : -0.15f);
    }
}

// --- bass ---------------------------------------------------------------

// Off-beat eighths on the chord root.
void offbeatBass(Mixer& m, const Progression& p, double progStart, int b0, int b1, float gainDb, float brightFrom,
                 float brightTo)
{
    for (int b = b0; b < b1; ++b) {
        const float x = static_cast<float>(b - b0) / static_cast<float>(std::max(1, b1 - b0));
        if (roomForAccent(bt(b + 0.5)))
            continue;
        bassNote(m, bt(b + 0.5), kBeatSeconds * 0.42, chordAt(p, progStart, b).bass, db(gainDb),
                 brightFrom + (brightTo - brightFrom) * x);
    }
}

// Three 16ths after each kick, the last an octave up every other beat.
void rollingBass(Mixer& m, const Progression& p, double progStart, int b0, int b1, float gainDb, float brightness)
{
    for (int b = b0; b < b1; ++b) {
        const int root = chordAt(p, progStart, b).bass;
        for (int s = 1; s < 4; ++s) {
            const int note = (s == 3 && b % 2 == 1) ? root + 12 : root;
            if (roomForAccent(bt(b + s * 0.25)))
                continue;
            bassNote(m, bt(b + s * 0.25), kBeatSeconds * 0.2, note, db(gainDb), brightness);
        }
    }
}

// 16th arpeggio over the progression's chord tones.
void arpeggio(Mixer& m, const Progression& p, double progStart, double b0, double b1, float gainDb, float brightFrom,
              float brightTo)
{
    static const int pattern[8] = {0, 2, 4, 1, 3, 5, 2, 4};
    int i = 0;
    for (double b = b0; b < b1 - 1e-9; b += 0.25, ++i) {
        const Chord& c = chordAt(p, progStart, b);
        const float x = static_cast<float>((b - b0) / (b1 - b0));
        if (roomForAccent(bt(b)))
            continue;
        pluck(m, bt(b), c.arp[static_cast<std::size_t>(pattern[i % 8])], db(gainDb - (i % 4 == 0 ? 0.0f : 2.5f)),
              (i % 2) ? 0.6f : -0.6f, brightFrom + (brightTo - brightFrom) * x);
    }
}

// --- accents on the cues ------------------------------------------------

struct Accent {
    Hit size;
    std::vector<int> notes;
    float gainDb;
};

// The stab riff on cues 4-12: two hits per chord of the main loop.
const Chord& riffChord(int i)
{
    static const Chord* chords[9] = {&kAm, &kAm, &kF, &kF, &kC, &kC, &kG, &kG, &kAm};
    return *chords[std::clamp(i - 4, 0, 8)];
}

// The accent for each scene cue, by index.
Accent sceneAccent(int i)
{
    switch (i) {
    case 0: return {Hit::Big, {57, 64, 69, 72, 76}, -1.0f}; // the beat enters
    case 1: return {Hit::Medium, kAm.stab, -3.0f};
    case 2: return {Hit::Small, kF.stab, -5.0f};
    case 3:
        return {Hit::Medium, kF.stab, -3.0f}; // the verse's first chord, pushed ahead of its bar
    // The stab riff: the strong hit first.
    case 4: return {Hit::Medium, riffChord(4).stab, -3.0f};
    case 5: return {Hit::Small, riffChord(5).stab, -5.0f};
    case 6: return {Hit::Medium, riffChord(6).stab, -3.0f};
    case 7: return {Hit::Small, riffChord(7).stab, -5.0f};
    case 8: return {Hit::Medium, riffChord(8).stab, -3.0f};
    case 9: return {Hit::Small, riffChord(9).stab, -5.0f};
    case 10: return {Hit::Medium, riffChord(10).stab, -3.0f};
    case 11: return {Hit::Small, riffChord(11).stab, -5.0f};
    case 12: return {Hit::Medium, riffChord(12).stab, -3.0f};
    case 13: return {Hit::Big, kE.stab, -3.0f};
    case 14: return {Hit::Big, kC.stab, -3.0f}; // the build starts
    case 15: return {Hit::Medium, kG.stab, -3.0f};
    case 16: return {Hit::Medium, kG.stab, -3.0f};
    // The stutter into the drop climbs through G.
    case 17: return {Hit::Small, {62, 67, 71}, -5.0f};
    case 18: return {Hit::Small, {67, 71, 74}, -5.0f};
    case 19: return {Hit::Small, {71, 74, 79}, -4.5f};
    case 20: return {Hit::Small, {74, 79, 83}, -4.0f};
    case 21: return {Hit::Big, {57, 64, 69, 72, 76}, -1.5f}; // the drop
    case 22: return {Hit::Small, kG.stab, -5.0f};
    case 23: return {Hit::Small, up(kG.stab, 5), -5.0f};
    case 24: return {Hit::Small, up(kG.stab, 7), -4.5f};
    case 25: return {Hit::Medium, kDm.stab, -3.0f}; // into the breakdown, in D minor
    case 26: return {Hit::Medium, kE.stab, -3.0f};
    case 27: return {Hit::Big, kAm.stab, -2.0f}; // the acid section
    case 28:
        return {Hit::Big, {57, 64, 69, 72, 76}, -1.5f}; // the peak
    // The bridge's stutter is already in B minor: G is the pivot (the last
    // chord of the drop before, and the sixth of the new key).
    // Kept down and without the sub boom of the larger hits, with the
    // bridge: its quiet is what makes the last drop land.
    case 29: return {Hit::Small, kGLift.stab, -4.0f}; // the first, over the peak's tail: louder
    case 30: return {Hit::Small, kGLift.stab, -8.0f};
    case 31: return {Hit::Small, kALift.stab, -7.5f};
    case 32: return {Hit::Small, kBm.stab, -6.0f};
    case 33: return {Hit::Small, kALift.stab, -7.5f};
    case 34: return {Hit::Small, kGLift.stab, -7.5f};
    case 35: return {Hit::Small, up(kEsus.stab, kLift), -6.0f};
    case 36: return {Hit::Medium, up(kE.stab, kLift), -5.0f};
    case 37: return {Hit::Medium, up(kE.stab, 12 + kLift), -5.5f};
    case 38:
        return {Hit::Big, up({57, 64, 69, 72, 76}, kLift), -1.0f}; // the last drop
    // The closing climb, ending on B major.
    // Its small hits come right after larger ones, over their tails: they
    // are played louder, so each still stands out.
    // All of them stay under the last hit, which ends the song.
    case 39: return {Hit::Medium, kGLift.stab, -6.0f};
    case 40: return {Hit::Small, kALift.stab, -5.0f};
    case 41: return {Hit::Small, kBm.stab, -5.0f};
    case 42: return {Hit::Medium, kDLift.stab, -6.5f};
    case 43: return {Hit::Small, up(kD.stab, kLift), -6.0f};
    // 44 is a drum hit (below): a chord 60 ms before the next one smears it.
    case 45: return {Hit::Small, up(kE.stab, 12 + kLift), -6.0f};
    default: return {Hit::Small, {}, 0.0f}; // 46 is the finale's last hit; 47, 48 come after the show
    }
}

// True when an echo of a hit at t (the first three repeats of the delay)
// would land on another accent or in the 120 ms before it, where it would
// read as a flam.
bool echoLandsOnAnAccent(double t)
{
    for (int k = 1; k <= 3; ++k) {
        const double echo = t + k * kDelayBeats * kBeatSeconds;
        for (const auto& c : demo::kSceneCues) {
            const double a = accentTime(ms(c.start));
            if (std::fabs(a - t) > 1e-6 && echo > a - 0.12 && echo < a + 0.075)
                return true;
        }
    }
    return false;
}

void sceneAccents(Mixer& m)
{
    for (int i = 0; i < static_cast<int>(demo::kSceneCues.size()); ++i) {
        const double t = sceneCue(i);
        if (t >= kLastHit)
            continue; // the last hit is the finale's own; later ones are after the show
        const Accent a = sceneAccent(i);
        if (a.notes.empty())
            continue;
        // The closing climb's hits come every 60-200 ms: echoes of one would
        // land on the next and blur its attack, so they go dry of the delay.
        const bool echo = i < 39 && !echoLandsOnAnAccent(accentTime(t));
        stab(m, accentTime(t), a.notes, db(a.gainDb), a.size, echo);
    }
    // Toms under the three hits before the finale.
    // In the closing climb the hits land on each other's tails: a snare
    // doubles the small hit on 43, and 44 is a tom alone.
    snare(m, accentTime(sceneCue(43)), db(-5.0f), -0.3f);
    tom(m, accentTime(sceneCue(44)), 42 + kLift, db(-4.0f), -0.4f);
    tom(m, accentTime(sceneCue(36)), 40 + kLift, db(-4.0f), -0.5f);
    tom(m, accentTime(sceneCue(37)), 45 + kLift, db(-4.0f), 0.5f);
    tom(m, accentTime(sceneCue(38)), 36 + kLift, db(-3.0f), 0.0f);
}

// --- sections -----------------------------------------------------------

void intro(Mixer& m)
{
    // A drone that opens slowly, moving from A minor through F and G to E,
    // the chord changes placed on intro cues.
    const double end = sceneCue(0);
    const Curve open = sweep(0.0, end, 220.0, 2600.0);
    struct Part {
        double from, to;
        std::vector<int> notes;
        int sub;
    };
    const std::vector<Part> parts{
        {0.0, introCue(9), {45, 52, 59, 60, 64}, 33},           {introCue(9), introCue(13), {41, 48, 57, 60, 64}, 29},
        {introCue(13), introCue(16), {43, 50, 59, 62, 64}, 31}, {introCue(16), introCue(18), {40, 47, 57, 59, 64}, 28},
        {introCue(18), end, {40, 47, 56, 59, 64}, 28},
    };
    for (const Part& p : parts) {
        padChord(m, p.from, p.to - p.from, p.notes, db(-13.0f), p.from == 0.0 ? 4.0 : 0.8, open);
        subSwell(m, p.from, p.to + 0.6, p.sub, db(-16.0f));
    }

    // A bell on every intro cue, a little melody in A minor; from cue 10 a
    // second bell an octave lower joins, and the bells get louder.
    static const int melody[20] = {76, 81, 84, 83, 76, 79, 81, 88, 86, 84, 81, 79, 76, 81, 83, 84, 88, 86, 88, 93};
    for (int i = 0; i < static_cast<int>(demo::kIntroCues.size()); ++i) {
        const double t = accentTime(introCue(i));
        const float level = -13.0f + 6.0f * static_cast<float>(i) / 19.0f;
        bell(m, t, melody[i], db(level), (i % 2) ? 0.4f : -0.4f);
        if (i >= 10)
            bell(m, t, melody[i] - 12, db(level - 4.0f), (i % 2) ? -0.3f : 0.3f);
    }
    // Swells into three of the cues, and a riser into the beat.
    for (int i : {8, 13, 16})
        reverseCrash(m, introCue(i), 1.2, db(-16.0f));
    riser(m, introCue(13), swellEnd(end), db(-11.0f));
    reverseCrash(m, accentTime(end), 2.0, db(-11.0f));
}

void groove(Mixer& m)
{
    // Beats 32-62: the beat enters with its top end: off-beat hats and
    // shakers at once, 16th hats growing in, the arp and open hats from beat
    // 40, claps from 48; the pads open all the way, walking down from A
    // minor to E.
    kicks(m, 32, 62, 0.0f);
    offbeatHats(m, 32, 62, -7.0f);
    for (int b = 32; b < 48; b += 4)
        rollingHats(m, b, b + 4, -18.0f + 0.8f * static_cast<float>(b - 32) / 4.0f);
    rollingHats(m, 48, 62, -12.0f);
    offbeatHats(m, 40, 62, -14.0f, true);
    shakers(m, 32, 62, -17.0f);
    claps(m, 48, 62, -8.0f);
    offbeatBass(m, kGroove, 32, 32, 62, -6.0f, 0.25f, 0.55f);
    pads(m, kGroove, 32, 62.3, db(-12.0f), 0.25, sweep(bt(32), bt(62), 1500.0, 5000.0));
    // The arp stops a beat early: its echoes would land next to cue 3's hit.
    arpeggio(m, kGroove, 32, 40, 61, -17.0f, 0.25f, 0.7f);
    crash(m, bt(48), db(-12.0f));
    riser(m, bt(56), swellEnd(sceneCue(1)), db(-12.0f));
}

void verse(Mixer& m)
{
    // Beats 64-92 (state 3): the B section. New chords (F, G, E minor, then
    // home), the verse's own tune; the hook is kept for the drops.
    kicks(m, 64, 92, 0.0f);
    claps(m, 64, 92, -7.0f);
    rollingHats(m, 64, 92, -11.0f);
    offbeatHats(m, 64, 92, -13.0f, true);
    rollingBass(m, kVerse, 64, 64, 92, -6.0f, 0.35f);
    pads(m, kVerse, 64, 92, db(-14.0f), 0.1, constant(3500.0));
    playPhrase(m, verseTune(), 64, 92, {-10.0f, 0.4f});
    crash(m, bt(64), db(-11.0f));
    snareRoll(m, 90, 91.9, 0.25, -17.0f, -8.0f);
}

void stabRiff(Mixer& m)
{
    // Beats 92-112 (cues 4-13): the band hits with the stabs, the bass holds
    // each stab's root until the next.
    kicks(m, 92, 110, 0.0f);
    claps(m, 92, 110, -8.0f);
    offbeatHats(m, 92, 110, -11.0f);
    rollingHats(m, 92, 110, -15.0f);
    for (int i = 4; i <= 12; ++i) {
        const double t = accentTime(sceneCue(i));
        const double next = accentTime(sceneCue(i + 1));
        bassNote(m, t, next - t - 0.03, riffChord(i).bass, db(-6.0f), 0.6f);
    }
    padChord(m, sceneCue(4), sceneCue(13) - sceneCue(4), {57, 64, 69}, db(-20.0f), 0.5, constant(1500.0));
    riser(m, bt(104), swellEnd(sceneCue(13)), db(-14.0f));
}

void interlude(Mixer& m)
{
    // Beats 112-128 (state 13): no kick; the arp and, on a pluck, the
    // second theme's first half, heard alone before it joins the hook.
    const Progression p{{&kAm, 8}, {&kF, 8}};
    pads(m, p, 112, 128.3, db(-12.0f), 0.6, sweep(bt(112), bt(128), 1200.0, 3500.0));
    arpeggio(m, p, 112, 112, 128, -16.0f, 0.3f, 0.7f);
    for (const Note& n : counterMelody()) {
        if (n.step >= 64)
            break;
        pluck(m, bt(112 + n.step * 0.25), n.midi, db(-12.0f), 0.0f, 0.9f);
        // A long note is struck again, softer, half-way through, so the
        // pluck keeps moving under the held pads.
        if (n.length >= 8)
            pluck(m, bt(112 + (n.step + n.length / 2) * 0.25), n.midi, db(-17.0f), 0.3f, 0.7f);
    }
    for (int b = 112; b < 128; ++b)
        for (int s = 0; s < 4; ++s)
            shaker(m, bt(b + s * 0.25), db(s == 2 ? -19.0f : -24.0f), 0.3f);
}

void build(Mixer& m)
{
    // Beats 128-144: kick back, a snare roll that speeds up, everything opens.
    const Progression p{{&kC, 8}, {&kG, 8}};
    kicks(m, 128, 142, 0.0f);
    snareRoll(m, 128, 136, 0.5, -15.0f, -11.0f);
    snareRoll(m, 136, 142, 0.25, -11.0f, -6.0f);
    offbeatHats(m, 128, 142, -12.0f);
    offbeatBass(m, p, 128, 128, 142, -6.0f, 0.2f, 0.85f);
    pads(m, p, 128, 144, db(-12.0f), 0.3, sweep(bt(128), bt(143), 700.0, 7000.0));
    riser(m, bt(130), swellEnd(sceneCue(21)), db(-9.0f));
}

void drop(Mixer& m)
{
    // Beats 144-176 (state 21): the full beat with the hook, and the second
    // theme's first appearance, on bells above it.
    const double impact = accentTime(sceneCue(21));
    kicks(m, 144, 175, 0.0f);
    claps(m, 145, 174, -6.0f, true);
    rollingHats(m, 144, 174, -10.0f);
    offbeatHats(m, 144, 174, -11.0f, true);
    rollingBass(m, kMain, 144, 144, 174, -5.0f, 0.6f);
    pads(m, kMain, 144, 175.8, db(-13.0f), 0.05, constant(5500.0));
    playPhrase(m, hook(), 144, 174.6, {-8.5f, 0.75f, 0, false, true}, impact);
    bellPhrase(m, counterMelody(), 144, 174, 0, -17.0f, false);
    crash(m, bt(160), db(-12.0f));
}

void breakdown(Mixer& m)
{
    // Beats 176-208 (state 25): no kick; new harmony (Dm, B-flat, Gm, E),
    // wide pads, the arp, and the second theme varied on a soft lead.
    const double into = accentTime(sceneCue(26));
    pads(m, kBreak, 176, 205.7, db(-13.0f), 1.2, sweep(bt(176), bt(204), 900.0, 5000.0));
    arpeggio(m, kBreak, 176, 176, 205.5, -17.0f, 0.2f, 0.8f);
    playPhrase(m, counterMelodyInD(), 176, 205.6, {-12.5f, 0.2f, 0, false, false, 0.5f, 0.4f});
    bellPhrase(m, counterMelodyInD(), 192, 205.6, 12, -20.0f, false);
    shakers(m, 192, 205, -18.0f);
    snareRoll(m, 200, 205.5, 0.25, -22.0f, -10.0f);
    riser(m, bt(198), swellEnd(into), db(-11.0f));
    reverseCrash(m, into, 1.5, db(-10.0f));
}

// Rests in an acid line where an off-grid accent needs the room.
void clearRoom(std::vector<AcidStep>& line, double startBeat)
{
    for (std::size_t i = 0; i < line.size(); ++i)
        if (roomForAccent(bt(startBeat + 0.25 * static_cast<double>(i))))
            line[i].midi = -1;
}

std::vector<AcidStep> acidBars(const Progression& p, double startBeat, int bars)
{
    // Offsets from the root: -1 rests; 'a' accent, 's' slide.
    struct S {
        int off;
        char mark;
    };
    static const S minorBar[16] = {{0, 'a'},  {0, ' '},  {12, 's'}, {0, ' '}, {-1, ' '}, {0, ' '},
                                   {10, 'a'}, {12, 's'}, {0, ' '},  {0, 'a'}, {15, ' '}, {12, 's'},
                                   {0, ' '},  {-1, ' '}, {7, 'a'},  {10, 's'}};
    static const S majorBar[16] = {{0, 'a'}, {0, ' '}, {12, 's'}, {0, ' '}, {-1, ' '}, {0, ' '},  {7, 'a'},  {12, 's'},
                                   {0, ' '}, {0, 'a'}, {12, ' '}, {7, 's'}, {0, ' '},  {-1, ' '}, {12, 'a'}, {7, 's'}};
    std::vector<AcidStep> steps;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chordAt(p, startBeat, startBeat + bar * 4);
        const bool minor = &c == &kAm || &c == &kBm || &c == &kDm || &c == &kEm;
        const S* pattern = minor ? minorBar : majorBar;
        for (int s = 0; s < 16; ++s) {
            const S& x = pattern[s];
            steps.push_back({x.off < 0 ? -1 : c.bass + x.off, x.mark == 'a', x.mark == 's'});
        }
    }
    return steps;
}

void acid(Mixer& m)
{
    // Beats 208-240 (state 27): kick and a squelching acid line that opens.
    const Progression& p = kAcid;
    kicks(m, 208, 240, 0.0f);
    claps(m, 216, 240, -7.0f);
    offbeatHats(m, 208, 240, -11.0f);
    rollingHats(m, 224, 240, -12.0f);
    offbeatHats(m, 224, 240, -13.0f, true);
    // The first downbeat belongs to the cue's stab: the line starts after it.
    std::vector<AcidStep> line = acidBars(p, 208, 8);
    line[0].midi = -1;
    clearRoom(line, 208);
    acidLine(m, bt(208), kBeatSeconds / 4, line, db(-6.0f), sweep(bt(208), bt(239), 260.0, 2600.0));
    offbeatBass(m, p, 208, 208, 240, -9.0f, 0.05f, 0.1f);
    pads(m, p, 208, 240, db(-15.0f), 1.0, constant(2200.0));
    crash(m, bt(224), db(-12.0f));
    snareRoll(m, 236, 240, 0.25, -15.0f, -6.0f);
    riser(m, bt(232), swellEnd(sceneCue(28)), db(-10.0f));
}

void peak(Mixer& m)
{
    // Beats 240-268 (state 28): the drop again, bigger and moving on: the
    // hook's first half with harmony and a high pluck, then its answer over
    // new chords; the second theme pushed into a new rhythm on bells; the
    // acid line underneath.
    const double impact = accentTime(sceneCue(28));
    kicks(m, 240, 268, 0.0f);
    claps(m, 241, 268, -6.0f, true);
    rollingHats(m, 240, 268, -10.0f);
    offbeatHats(m, 240, 268, -11.0f, true);
    rollingBass(m, kPeak, 240, 240, 268, -5.0f, 0.7f);
    pads(m, kPeak, 240, 268.5, db(-13.0f), 0.05, constant(6000.0));
    playPhrase(m, hookWithAnswer(), 240, 268, {-8.5f, 0.8f, 0, true, true}, impact);
    bellPhrase(m, counterMelodyPushed(), 240, 268, 0, -17.0f, false);
    std::vector<AcidStep> line = acidBars(kPeak, 240, 7);
    clearRoom(line, 240);
    acidLine(m, bt(240), kBeatSeconds / 4, line, db(-17.0f), constant(1800.0));
    crash(m, bt(256), db(-12.0f));
}

void bridge(Mixer& m)
{
    // Beats 268-280 (cues 29-38): the stutter turns to B minor, a breath on
    // F-sharp, three hits.
    padChord(m, bt(268), accentTime(sceneCue(36)) - bt(268), up(kEsus.pad, kLift), db(-14.0f), 0.5,
             sweep(bt(268), bt(278), 800.0, 4000.0));
    riser(m, bt(272), swellEnd(accentTime(sceneCue(36))), db(-13.0f));
    snareRoll(m, 276, 278.5, 0.25, -16.0f, -7.0f);
    reverseCrash(m, accentTime(sceneCue(36)), 1.2, db(-11.0f));
}

void finale(Mixer& m)
{
    // Beats 280-305 (state 38): the last drop, a whole tone up and the
    // fullest part of the song: the hook with its harmony and an octave
    // above, the second theme back on bells in two octaves, 16th hats,
    // shakers and a crash every two bars, pads fully open.
    kicks(m, 280, 305, 0.0f);
    claps(m, 281, 304, -5.0f, true);
    rollingHats(m, 280, 304, -7.0f);
    offbeatHats(m, 280, 304, -8.5f, true);
    shakers(m, 280, 304, -15.0f);
    rollingBass(m, kLifted, 280, 280, 304, -5.0f, 0.85f);
    // The pads stop short at the closing climb, whose hits need the room.
    pads(m, kLifted, 280, cueBeat(39), db(-10.5f), 0.05, constant(11000.0), 0.1);
    playPhrase(m, hook(), 280, 304, {-7.0f, 1.0f, kLift, true, true}, bt(280));
    playPhrase(m, hook(), 280, 304, {-14.0f, 1.0f, kLift + 12, false, false, 0.3f, 0.3f}, bt(280));
    // (The theme's last bar is left out: its echoes would run into the
    // closing climb.)
    bellPhrase(m, counterMelody(), 280, 300, kLift, -13.0f, true);
    arpeggio(m, kLifted, 280, 280, 304, -17.0f, 0.8f, 0.9f);
    for (int b : {280, 288, 296})
        crash(m, bt(b), db(-11.0f));
    // The closing climb keeps a pad under it, let go just before the last
    // hit: B major, struck once, with a short choked crash,
    // ringing out on its own by the show's end (the mixer's room closes at
    // the hit, so the reverb does not outlast it).
    padChord(m, sceneCue(39), kLastHit - sceneCue(39) - 0.05, up(kE.pad, kLift), db(-16.0f), 0.2, constant(3000.0),
             0.05);
    const double last = accentTime(kLastHit);
    finalChord(m, last, kShowEnd, up({45, 57, 61, 64, 69, 73, 76}, kLift), db(6.0f));
    crash(m, last, db(-5.0f), 0.16);
}

} // namespace

void playScore(Mixer& m)
{
    m.chokeAt(accentTime(kLastHit));
    intro(m);
    groove(m);
    verse(m);
    stabRiff(m);
    interlude(m);
    build(m);
    drop(m);
    breakdown(m);
    acid(m);
    peak(m);
    bridge(m);
    finale(m);
    sceneAccents(m);
}

} // namespace song
