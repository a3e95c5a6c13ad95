// glsl_timeline.h: the show's timeline as GLSL constants, for the scene
// programs' prelude.
//
// The content build (m3917-gen-timeline, at pack time) writes this text into
// every scene program in data.pak, between the shared prelude and the
// program's own text, so the programs take the state starts and the beat
// grid from demo/cue_tables.h instead of holding copies. Tests call it with
// altered tables to see a change reach the text. Pure: no GL, no files.
#pragma once

#include "demo/cue_tables.h"

#include <span>
#include <string>

namespace content {

struct Timeline {
    std::span<const demo::CueSpan> sceneCues; // state n starts at sceneCues[n].start
    double beatsPerMinute = 0.0;
    int introEndMs = 0;                         // where the beat comes in
    std::span<const demo::CueSpan> introCues{}; // the intro's accents, before the beat
    int showEndMs = 0;                          // the show's last frame; 0: not written
};

// The show's own: demo::kSceneCues, demo::kBeatsPerMinute, kIntroEndMs,
// demo::kIntroCues, demo::kShowEndMs.
Timeline showTimeline();

// One `const float` line per value, each with a comment:
//   STATE_START_<n>    music seconds at which state n starts, to the ms
//   STATE_COUNT, STATE_STARTS[STATE_COUNT]  the same starts as an array
//   INTRO_CUE_<n>      music seconds of the intro's accent n, to the ms
//   SHOW_END_SECONDS   the show's end (when showEndMs is set)
//   INTRO_END_SECONDS  where the beat comes in
//   BEATS_PER_SECOND, BARS_PER_SECOND (4 beats), BEAT_SECONDS
//   PHRASE_SECONDS (16 beats), TWO_BEATS_SECONDS, to the ms
// Values written to the millisecond come out as three decimals ("27.706"),
// the rest as the shortest text that gives the same float.
std::string glslTimeline(const Timeline& timeline);

} // namespace content
