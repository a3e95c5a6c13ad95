// cue_tables.h: the show's two hand-authored cue tracks, as music-time spans in
// milliseconds (start inclusive, end exclusive), in insertion order: the index
// of a row is the active index its track reports while it is live.
// MainEffect fills its tracks from these rows; the song generator places its
// accents on the same rows, and the scene programs get the scene cues' starts
// from them (the content build writes them into each program's prelude), so
// picture and sound cannot drift apart.
#pragma once

#include <array>

namespace demo {

// The song's tempo. The beat clock counts on it, the song generator writes its
// bars on it, and the content build hands it to the scene programs (with the
// cue starts below) in the prelude it puts in front of each.
inline constexpr double kBeatsPerMinute = 135.0;

// Music time at which the show is over: faded to black, and the host stops.
inline constexpr int kShowEndMs = 137500;

struct CueSpan {
    int start;
    int end;
};

// The intro's 20 cues of 150 ms each.
inline constexpr std::array<CueSpan, 20> kIntroCues{{
    {372, 522},     //  0
    {837, 987},     //  1
    {1489, 1639},   //  2
    {2682, 2832},   //  3
    {3287, 3437},   //  4
    {3822, 3972},   //  5
    {4574, 4724},   //  6
    {5086, 5236},   //  7
    {6174, 6324},   //  8
    {6849, 6999},   //  9
    {7431, 7581},   // 10
    {8020, 8170},   // 11
    {8633, 8783},   // 12
    {9727, 9877},   // 13
    {10378, 10528}, // 14
    {10914, 11064}, // 15
    {11519, 11669}, // 16
    {12101, 12251}, // 17
    {12964, 13114}, // 18
    {13610, 13760}, // 19
}};

// The 49 scene cues; the active index is the state number of the show.
inline constexpr std::array<CueSpan, 49> kSceneCues{{
    {13592, 14542},   //  0
    {27706, 28656},   //  1
    {27938, 28000},   //  2
    {28150, 29000},   //  3
    {40856, 41206},   //  4
    {41648, 42498},   //  5
    {42673, 43223},   //  6
    {43441, 44391},   //  7
    {44465, 45415},   //  8
    {45233, 46183},   //  9
    {46257, 46907},   // 10
    {46978, 47228},   // 11
    {48002, 48352},   // 12
    {48744, 49194},   // 13
    {57028, 57178},   // 14
    {62262, 63212},   // 15
    {63060, 64010},   // 16
    {63543, 63693},   // 17
    {63683, 63833},   // 18
    {63775, 63925},   // 19
    {63938, 64088},   // 20
    {64077, 64227},   // 21
    {77689, 77839},   // 22
    {77851, 78001},   // 23
    {77968, 78118},   // 24
    {78131, 78281},   // 25
    {91421, 92371},   // 26
    {92468, 93418},   // 27
    {106720, 107670}, // 28
    {119165, 119315}, // 29
    {119270, 119420}, // 30
    {119491, 119641}, // 31
    {119941, 120091}, // 32
    {120221, 120371}, // 33
    {120407, 120557}, // 34
    {120775, 120925}, // 35
    {123793, 123943}, // 36
    {124051, 124201}, // 37
    {124272, 124422}, // 38
    {135519, 135869}, // 39
    {135728, 136078}, // 40
    {135857, 136207}, // 41
    {136043, 136393}, // 42
    {136206, 136556}, // 43
    {136358, 137308}, // 44
    {136418, 137478}, // 45
    {136578, 137678}, // 46
    {137650, 137850}, // 47
    {138150, 138350}, // 48
}};

} // namespace demo
