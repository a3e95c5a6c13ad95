/*
 * Turns cue tables and a tempo into GLSL source text, one constant per line. showTimeline gathers
 * the show's own values, while glslTimeline works only from the Timeline passed to it, so other
 * tables give other text. Cue times go out as decimal seconds with three places, and the tempo
 * ratios go through glslFloatLiteral.
 */
#include "content/timeline/glsl_timeline.h"

#include "demo/frame_values.h"
#include "render/glsl_literal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace content {

namespace {

// "27.706" for 27706 ms: the text a person would write, and exactly the float
// such a literal gives.
std::string millisecondsAsSeconds(long ms)
{
    char text[32];
    // The sign is written apart because whole seconds can be zero: -500 gives "-0.500", where -500
    // / 1000 alone would print 0 and lose the minus.
    std::snprintf(text, sizeof text, "%s%ld.%03ld", ms < 0 ? "-" : "", std::labs(ms) / 1000, std::labs(ms) % 1000);
    return text;
}

long roundedMs(double seconds)
{
    return std::lround(seconds * 1000.0);
}

void line(std::string& out, const std::string& name, const std::string& value, const char* comment)
{
    out += "const float " + name + " = " + value + "; // " + comment + "\n";
}

} // namespace

Timeline showTimeline()
{
    return Timeline{demo::kSceneCues, demo::kBeatsPerMinute, kIntroEndMs, demo::kIntroCues, demo::kShowEndMs};
}

std::string glslTimeline(const Timeline& timeline)
{
    const double beatSeconds = 60.0 / timeline.beatsPerMinute;
    std::string out;
    out += "// The show's timeline, written by the content build from demo/cue_tables.h\n"
           "// and the tempo there: edit those, not this.\n";
    line(out, "INTRO_END_SECONDS", millisecondsAsSeconds(timeline.introEndMs), "the beat comes in");
    line(out, "BEATS_PER_SECOND", glslFloatLiteral(timeline.beatsPerMinute / 60.0), "the song's tempo");
    line(out, "BARS_PER_SECOND", glslFloatLiteral(timeline.beatsPerMinute / 240.0), "four beats a bar");
    line(out, "BEAT_SECONDS", glslFloatLiteral(beatSeconds), "one beat");
    // At 135 BPM, sixteen beats last 7.1111 s, which rounds to 7111 ms and prints as 7.111.
    line(out, "PHRASE_SECONDS", millisecondsAsSeconds(roundedMs(16.0 * beatSeconds)), "sixteen beats, to the ms");
    line(out, "TWO_BEATS_SECONDS", millisecondsAsSeconds(roundedMs(2.0 * beatSeconds)), "two beats, to the ms");
    for (std::size_t n = 0; n < timeline.sceneCues.size(); ++n) {
        const std::string name = "STATE_START_" + std::to_string(n);
        line(out, name, millisecondsAsSeconds(timeline.sceneCues[n].start), "music seconds");
    }
    // The same starts as an array, for a program that looks up its own state's.
    if (!timeline.sceneCues.empty()) {
        // GLSL has no zero-length arrays, so with no scene cues both the count and the array are
        // left out.
        const std::string count = std::to_string(timeline.sceneCues.size());
        out += "const int STATE_COUNT = " + count + ";\n";
        // The initialiser names the STATE_START_ constants, so it must come after the loop that
        // declares them.
        out += "const float STATE_STARTS[" + count + "] = float[" + count + "](";
        for (std::size_t n = 0; n < timeline.sceneCues.size(); ++n)
            out += (n == 0 ? "" : ", ") + std::string("STATE_START_") + std::to_string(n);
        out += ");\n";
    }
    for (std::size_t n = 0; n < timeline.introCues.size(); ++n) {
        const std::string name = "INTRO_CUE_" + std::to_string(n);
        line(out, name, millisecondsAsSeconds(timeline.introCues[n].start), "music seconds, an intro accent");
    }
    // With a zero or negative end, SHOW_END_SECONDS is not declared, and a shader that names it
    // won't compile.
    if (timeline.showEndMs > 0)
        line(out, "SHOW_END_SECONDS", millisecondsAsSeconds(timeline.showEndMs), "the show's last frame");
    return out;
}

} // namespace content
