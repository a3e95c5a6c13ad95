// score.h: the song's arrangement: which instrument plays what, and when.
// The song follows the show's cue tables (demo/cue_tables.h): every cue start
// gets an accent, and the sections change where the long states begin, so
// moving a cue in the table moves the music with it.
//
// Timeline (135 BPM, beat k at k * 60/135 s from 0):
//   0 - 13.6 s   intro without a beat: a drone, a bell on each intro cue
//   13.6 s       the beat enters (an impact; the kick runs from beat 32)
//   then: groove (hats and shakers from the first kick), the verse (the B
//   section: F, G, E minor, its own tune), a stab riff on cues 4-13, an
//   interlude (the second theme alone), a build, the drop (state 21, hook
//   and second theme together), a breakdown in D minor (25, the second
//   theme varied), an acid section (27, A minor, C, D minor, E), the peak
//   (28: the hook answered over new chords, the second theme in a new
//   rhythm), a bridge
//   that turns to B minor, the last drop a whole tone up (38, both themes,
//   the fullest part), the closing hits on cues 39-45 and the last hit on
//   46, a chord that rings out by the show's end at 137.5 s.
// Used by main.cpp at build time.
#pragma once

#include "content/song/mixer.h"
#include "demo/cue_tables.h"

namespace song {

constexpr double kBpm = demo::kBeatsPerMinute;
constexpr double kBeatSeconds = 60.0 / kBpm;
// The song's length: past the show's end, silent after the last hit.
constexpr double kSongSeconds = 139.0;
// The last hit (on the last scene cue before the show ends) and the show's
// end, by which its tail has rung out.
constexpr double kLastHit = demo::kSceneCues[46].start / 1000.0;
constexpr double kShowEnd = demo::kShowEndMs / 1000.0;

// Plays the whole arrangement into the mixer.
void playScore(Mixer& m);

} // namespace song
