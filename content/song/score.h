// score.h: the song's arrangement: which instrument plays what, and when.
// The song follows the show's cue tables (demo/cue_tables.h): every cue start
// gets an accent, and the sections change where the long states begin, so
// moving a cue in the table moves the music with it.
//
// Timeline (135 BPM, beat k at k * 60/135 s from 0):
//   0 - 13.6 s   intro without a beat: a drone, a bell on each intro cue
//   13.6 s       the beat enters (an impact; the kick runs from beat 32)
//   then: groove (hats and shakers from the first kick), verse with the
//   hook, a stab riff on cues 4-13, an interlude, a build, the drop (state
//   21, the second theme first heard), a breakdown in D minor (25, the
//   second theme varied), an acid section (27), the peak (28), a bridge
//   that turns to B minor, the last drop a whole tone up (38, both themes,
//   the fullest part), the closing hits on cues 39-46 and the last chord's
//   decay, under -40 dBFS by 137.5 s.
// Used by main.cpp at build time.
#pragma once

#include "content/song/mixer.h"
#include "demo/cue_tables.h"

namespace song {

constexpr double kBpm = demo::kBeatsPerMinute;
constexpr double kBeatSeconds = 60.0 / kBpm;
// The song's length: past the show's end, silent after the closing fade.
constexpr double kSongSeconds = 139.0;
// The closing decay: from the last hit's ring, 32 dB down when the show ends.
constexpr double kFadeStart = 136.65;
constexpr double kFadeEnd = 137.5;

// Plays the whole arrangement into the mixer.
void playScore(Mixer& m);

} // namespace song
