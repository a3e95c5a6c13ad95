// The scene programs' timeline: glslTimeline writes the state starts and the
// beat grid from the tables it is given (so a moved cue or another tempo
// reaches the programs' text), and no GLSL file in content/shaders holds a
// copy of a cue time or of the tempo as a number of its own.
#include "content/timeline/glsl_timeline.h"

#include "demo/cue_tables.h"
#include "render/glsl_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(GlslTimeline, WritesEveryStartToTheMillisecondAndTheBeatGrid)
{
    const demo::CueSpan cues[] = {{13592, 14542}, {27706, 28656}, {106720, 107670}, {138000, 138350}};
    const std::string text = content::glslTimeline({cues, 135.0, 14000});
    for (const char* line : {
             "const float STATE_START_0 = 13.592;",
             "const float STATE_START_1 = 27.706;",
             "const float STATE_START_2 = 106.720;",
             "const float STATE_START_3 = 138.000;",
             "const float INTRO_END_SECONDS = 14.000;",
             "const float BEATS_PER_SECOND = 2.25;",
             "const float BARS_PER_SECOND = 0.5625;",
             "const float BEAT_SECONDS = 0.44444445;",
             "const float PHRASE_SECONDS = 7.111;",
             "const float TWO_BEATS_SECONDS = 0.889;",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    EXPECT_EQ(text.find("STATE_START_4"), std::string::npos) << "one constant per scene cue";
    EXPECT_NE(text.find("const int STATE_COUNT = 4;\n"
                        "const float STATE_STARTS[4] = float[4](STATE_START_0, STATE_START_1, STATE_START_2, "
                        "STATE_START_3);"),
              std::string::npos)
        << text;
}

TEST(GlslTimeline, WritesTheIntroAccentsAndTheShowsEnd)
{
    const demo::CueSpan scene[] = {{13592, 14542}};
    const demo::CueSpan intro[] = {{372, 522}, {2682, 2832}, {13610, 13760}};
    const std::string text = content::glslTimeline({scene, 135.0, 14000, intro, 137500});
    for (const char* line : {
             "const float INTRO_CUE_0 = 0.372;",
             "const float INTRO_CUE_1 = 2.682;",
             "const float INTRO_CUE_2 = 13.610;",
             "const float SHOW_END_SECONDS = 137.500;",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    EXPECT_EQ(text.find("INTRO_CUE_3"), std::string::npos) << "one constant per intro cue";
    const std::string without = content::glslTimeline({scene, 135.0, 14000});
    EXPECT_EQ(without.find("INTRO_CUE_"), std::string::npos);
    EXPECT_EQ(without.find("SHOW_END_SECONDS"), std::string::npos);
}

TEST(GlslTimeline, TheShowsIsTheCueTablesAndTempo)
{
    const content::Timeline show = content::showTimeline();
    EXPECT_EQ(show.sceneCues.data(), demo::kSceneCues.data());
    EXPECT_EQ(show.sceneCues.size(), demo::kSceneCues.size());
    EXPECT_EQ(show.beatsPerMinute, demo::kBeatsPerMinute);
    EXPECT_EQ(show.introCues.data(), demo::kIntroCues.data());
    EXPECT_EQ(show.introCues.size(), demo::kIntroCues.size());
    EXPECT_EQ(show.showEndMs, demo::kShowEndMs);
}

TEST(GlslTimeline, AMovedCueAndAnotherTempoReachTheText)
{
    std::array<demo::CueSpan, demo::kSceneCues.size()> cues = demo::kSceneCues;
    cues[1].start = 29706;
    cues[46].start = 136001;
    const std::string text = content::glslTimeline({cues, 140.0, 15500});
    struct Case {
        const char* present;
        const char* absent;
    };
    for (const Case& c : {
             Case{"STATE_START_1 = 29.706;", "27.706"},
             Case{"STATE_START_46 = 136.001;", "136.578"},
             Case{"INTRO_END_SECONDS = 15.500;", "14.000"},
             Case{"BEATS_PER_SECOND = 2.3333333;", "2.25"},
             Case{"PHRASE_SECONDS = 6.857;", "7.111"},
         }) {
        EXPECT_NE(text.find(c.present), std::string::npos) << c.present << " missing from\n" << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << c.absent << " still in\n" << text;
    }
}

// --- the sources hold no copy ----------------------------------------------

struct Suspect {
    double value;
    std::string what;
};

// Every value a program could have copied from the timeline: each cue's start
// and end (both tracks) in seconds that is not a whole second, and the tempo in the forms the programs
// used (beats a minute and a second, bars a second, a beat, 2, 4, 8 and 16
// beats in seconds).
std::vector<Suspect> suspects()
{
    std::vector<Suspect> out;
    // A time on a whole second (cue 2 ends at 28 s) cannot be told from an
    // ordinary 28.0, so only times with milliseconds count.
    auto time = [&](int ms, const std::string& what) {
        if (ms % 1000 != 0)
            out.push_back({ms / 1000.0, what});
    };
    auto cue = [&](const char* track, std::size_t i, const demo::CueSpan& span) {
        time(span.start, std::string(track) + " cue " + std::to_string(i) + "'s start");
        time(span.end, std::string(track) + " cue " + std::to_string(i) + "'s end");
    };
    for (std::size_t i = 0; i < demo::kSceneCues.size(); ++i)
        cue("scene", i, demo::kSceneCues[i]);
    for (std::size_t i = 0; i < demo::kIntroCues.size(); ++i)
        cue("intro", i, demo::kIntroCues[i]);
    const double bpm = demo::kBeatsPerMinute;
    out.push_back({bpm, "the tempo"});
    out.push_back({bpm / 60.0, "beats a second"});
    out.push_back({bpm / 240.0, "bars a second"});
    for (int beats : {1, 2, 4, 8, 16})
        out.push_back({beats * 60.0 / bpm, std::to_string(beats) + " beats in seconds"});
    return out;
}

std::string withoutComments(const std::string& text)
{
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(text, comments, " ");
}

// Literals of two or more digits, or with a fraction: "1.0" or "3" are not
// worth a look, "27.706", "2.25" and "135" are. A literal matches a suspect
// when it is the same to the millisecond (the precision the tables have).
std::vector<std::string> copiesIn(const std::string& source, const std::vector<Suspect>& all)
{
    static const std::regex literal(R"((^|[^\w.])(\d+\.\d*|\.\d+|\d{2,})(?![\w.]))");
    std::vector<std::string> found;
    const std::string code = withoutComments(source);
    for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[2].str();
        const double value = std::stod(text);
        if (value == 0.0 || value == 1.0 || value == 2.0 || value == 4.0 || value == 8.0 || value == 16.0)
            continue;
        for (const Suspect& s : all)
            if (std::fabs(value - s.value) < 0.0005) {
                const auto line = 1 + std::count(code.begin(), code.begin() + it->position(2), '\n');
                found.push_back("line " + std::to_string(line) + ": " + text + " (" + s.what + ")");
            }
    }
    return found;
}

TEST(SceneProgramSources, HoldNoCueTimeOrTempo)
{
    const std::vector<Suspect> all = suspects();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(M3917_CONTENT_SHADERS)) {
        if (entry.path().extension() != ".glsl")
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& copy : copiesIn(source, all))
            ADD_FAILURE() << entry.path().filename().string() << " " << copy
                          << ": take it from the timeline (STATE_START_<n>, BEATS_PER_SECOND ...)";
    }
    EXPECT_GT(files, 0) << "no GLSL file in " << M3917_CONTENT_SHADERS;
}

std::string seconds(int ms, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, ms / 1000.0);
    return text;
}

// The scan itself, on lines that hold a copy (made from the tables, as a
// program would have copied them) and lines that do not.
TEST(SceneProgramSources, TheScanFindsCopiesAndOnlyThem)
{
    const std::vector<Suspect> all = suspects();
    const int stateOne = demo::kSceneCues[1].start;
    const double bpm = demo::kBeatsPerMinute;
    struct Case {
        std::string source;
        bool copy;
    };
    for (const Case& c : {
             Case{"stateStart = " + seconds(stateOne, 3) + ";", true},
             Case{"if (s < 20.5) return " + seconds(demo::kSceneCues[28].start, 2) + ";", true},
             Case{"flash(" + seconds(demo::kIntroCues[3].end, 3) + ");", true},
             Case{"float tb = T * " + glslFloatLiteral(bpm / 60.0) + ";", true},
             Case{"float phrase = floor(lt / " + seconds(static_cast<int>(std::lround(16 * 60000.0 / bpm)), 3) + ");",
                  true},
             Case{"float bpm = " + glslFloatLiteral(bpm) + ";", true},
             Case{"float bpm = " + std::to_string(static_cast<int>(bpm)) + ";", true},
             Case{"stateStart = STATE_START_1;", false},
             Case{"float tb = T * BEATS_PER_SECOND; // " + glslFloatLiteral(bpm / 60.0) + " beats a second", false},
             Case{"/* " + seconds(stateOne, 3) + " */ float x = 0.5;", false},
             Case{"vec3 c = vec3(1.0, 0.3, 0.6) * 0.001;", false},
             Case{"float y = " + seconds(stateOne, 1) + "5;", false},
             Case{"for (int i = 0; i < 28; i++) t += 28.0;", false},
         })
        EXPECT_EQ(!copiesIn(c.source, all).empty(), c.copy) << c.source;
}

} // namespace
