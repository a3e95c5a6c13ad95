// The flash check's report as text: see flash_report.h.
#include "capture/flash_report.h"

#include <cctype>
#include <cstdio>

namespace flashcheck {

namespace {

// `pattern` must hold exactly one conversion, and one that takes a double. A result over 63
// characters is cut short and does not overrun the buffer. The decimal point follows the C locale,
// and the JSON and CSV texts need it to be a point.
std::string format(const char* pattern, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

std::string seconds(double value)
{
    return format("%.3f", value);
}

std::string flashes(const Window& w)
{
    return format("%.1f", w.flashes());
}

// Areas are kept in grid cells, so the rendered size is needed to give them in pixels.
std::string areaOf(const FlashReport& report, const Window& w, const RenderedAs& rendered)
{
    // Tested before the cast below, which would turn -1 into a huge index.
    if (w.area < 0)
        return "-";
    const Area& a = report.areas[static_cast<std::size_t>(w.area)];
    return a.wholeScreen() ? "screen" : a.inPixels(rendered.width, rendered.height);
}

std::string quoted(const std::string& s)
{
    // Only area names and fixed words go in: no characters that need escapes.
    return "\"" + s + "\"";
}

// A window where nothing flashed gets a null area here, not the "-" of areaOf. With startSeconds
// 10, 60 fps and startFrame 90, "from" is 11.500.
std::string windowJson(const FlashReport& report, const Window& w, const RenderedAs& rendered)
{
    return "{\"flashes\": " + flashes(w) + ", \"from\": " + seconds(report.secondsAt(w.startFrame)) +
           ", \"area\": " + (w.area < 0 ? std::string("null") : quoted(areaOf(report, w, rendered))) + "}";
}

std::string ruleJson(const FlashReport& report, const RuleResult& rule, const RenderedAs& rendered)
{
    return "{\"failed\": " + std::string(rule.failed ? "true" : "false") +
           ", \"failing_windows\": " + std::to_string(rule.failingWindows) +
           ", \"worst\": " + windowJson(report, rule.worst, rendered) + "}";
}

// "from" is a music time, "seconds" a length. The cast keeps the fraction: 90 frames at 60 fps
// give 1.500, where an integer division would give 1.000.
std::string stretchJson(const FlashReport& report, const Stretch& s)
{
    return "{\"from\": " + seconds(report.secondsAt(s.first)) +
           ", \"seconds\": " + seconds(static_cast<double>(s.frames) / report.fps) + "}";
}

std::string stretchesJson(const FlashReport& report, const std::vector<Stretch>& list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + stretchJson(report, list[i]);
    return out + "]";
}

std::string verdict(bool failed)
{
    return failed ? "FAIL" : "pass";
}

std::string ruleLine(const char* name, const FlashReport& report, const RuleResult& rule, const RenderedAs& rendered)
{
    std::string line = std::string(name) + ": " + verdict(rule.failed);
    if (rule.failed)
        line += ", " + std::to_string(rule.failingWindows) + " one-second windows with more than " +
                std::to_string(kMostFlashesPerSecond) + " flashes";
    if (rule.worst.transitions > 0)
        line += "; worst " + flashes(rule.worst) + " flashes in the second from " +
                seconds(report.secondsAt(rule.worst.startFrame)) + " s, area " + areaOf(report, rule.worst, rendered);
    else
        line += "; no flashes";
    return line + "\n";
}

} // namespace

// The widths in the format line the columns up with the header, so the two must change together.
// The arrow marks a row where either rule has more than 2 x 3 = 6 transitions: seven (3.5 flashes)
// are marked, six (3.0) are not.
std::string tableText(const FlashReport& report, const RenderedAs& rendered)
{
    std::string out = "second  flashes  from (s)  area              red  from (s)  area\n";
    for (const SecondRow& row : report.seconds) {
        char buf[200];
        // The temporary strings behind the c_str() calls live until this whole statement ends, so
        // the pointers hold while snprintf reads them.
        std::snprintf(
            buf, sizeof buf, "%6d  %7.1f  %8.3f  %-16s %4.1f  %8.3f  %s%s\n", row.second, row.general.flashes(),
            report.secondsAt(row.general.startFrame), areaOf(report, row.general, rendered).c_str(), row.red.flashes(),
            report.secondsAt(row.red.startFrame), areaOf(report, row.red, rendered).c_str(),
            row.general.transitions > 2 * kMostFlashesPerSecond || row.red.transitions > 2 * kMostFlashesPerSecond
                ? "  <-"
                : "");
        out += buf;
    }
    return out;
}

std::string summaryText(const FlashReport& report, const RenderedAs& rendered)
{
    std::string out = std::to_string(report.frames) + " frames from " + seconds(report.startSeconds) + " s at " +
                      std::to_string(report.fps) + " fps, " + std::to_string(rendered.width) + "x" +
                      std::to_string(rendered.height) + (rendered.lowRes ? " low-res" : "") + "\n";
    out += ruleLine("general flashes", report, report.general, rendered);
    out += ruleLine("red flashes", report, report.red, rendered);
    out += "extended (" + std::to_string(kExtendedFlashes) + "+ flashes a second for " +
           format("%.0f", kExtendedSeconds) + " s): " + verdict(report.extendedFailed);
    // A run too short to fail is still printed, so a pass can name one.
    if (report.longestExtended.frames > 0)
        out += "; longest run " + seconds(static_cast<double>(report.longestExtended.frames) / report.fps) +
               " s from " + seconds(report.secondsAt(report.longestExtended.first)) + " s";
    out += "\n";
    if (!report.patternsChecked) {
        out += "regular patterns: not checked (frames smaller than " + std::to_string(kPatternColumns) + "x" +
               std::to_string(kPatternRows) + ")\n";
    } else {
        out += "regular patterns held " + format("%.1f", kPatternSeconds) +
               " s or more: " + std::to_string(report.patterns.size());
        for (std::size_t i = 0; i < report.patterns.size() && i < 5; ++i)
            out += (i ? ", " : " (") + seconds(report.secondsAt(report.patterns[i].first)) + " s for " +
                   seconds(static_cast<double>(report.patterns[i].frames) / report.fps) + " s";
        // Closes the parenthesis that the first listed stretch opened. With no stretches there is
        // none to close, two end in ")", and seven list the first five and end in ", ...)".
        out += report.patterns.empty() ? "\n" : (report.patterns.size() > 5 ? ", ...)\n" : ")\n");
    }
    return out;
}

std::string jsonText(const FlashReport& report, const RenderedAs& rendered)
{
    std::string out = "{\n";
    out += "  \"rendered\": {\"width\": " + std::to_string(rendered.width) +
           ", \"height\": " + std::to_string(rendered.height) +
           ", \"low_res\": " + (rendered.lowRes ? "true" : "false") +
           ", \"reduced_flashing\": " + (rendered.reducedFlashing ? "true" : "false") +
           ", \"fps\": " + std::to_string(report.fps) + ", \"from\": " + seconds(report.startSeconds) +
           ", \"frames\": " + std::to_string(report.frames) + "},\n";
    // Joins the general, red and extended rules. Patterns are reported further down but do not
    // change this value.
    out += "  \"failed\": " + std::string(report.failed() ? "true" : "false") + ",\n";
    out += "  \"general\": " + ruleJson(report, report.general, rendered) + ",\n";
    out += "  \"red\": " + ruleJson(report, report.red, rendered) + ",\n";
    // "longest" stays an object when there was no run: zero frames give a "seconds" of 0.000.
    out += "  \"extended\": {\"failed\": " + std::string(report.extendedFailed ? "true" : "false") +
           ", \"longest\": " + stretchJson(report, report.longestExtended) +
           ", \"held\": " + stretchesJson(report, report.extended) + "},\n";
    out += "  \"patterns\": {\"checked\": " + std::string(report.patternsChecked ? "true" : "false") +
           ", \"held\": " + stretchesJson(report, report.patterns) + "},\n";
    out += "  \"seconds\": [";
    for (std::size_t i = 0; i < report.seconds.size(); ++i) {
        const SecondRow& row = report.seconds[i];
        // The comma goes ahead of the rows after the first, because JSON allows none after the
        // last.
        out += std::string(i ? "," : "") + "\n    {\"second\": " + std::to_string(row.second) +
               ", \"general\": " + windowJson(report, row.general, rendered) +
               ", \"red\": " + windowJson(report, row.red, rendered) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string csvText(const FlashReport& report, const RenderedAs& rendered)
{
    std::string out = "second,flashes,flashes_from,flashes_area,red_flashes,red_from,red_area,fails\n";
    for (const SecondRow& row : report.seconds) {
        // The same test as the arrow in tableText; a change to one belongs in the other, or the
        // table and the CSV disagree.
        const bool fails =
            row.general.transitions > 2 * kMostFlashesPerSecond || row.red.transitions > 2 * kMostFlashesPerSecond;
        out += std::to_string(row.second) + "," + flashes(row.general) + "," +
               seconds(report.secondsAt(row.general.startFrame)) + "," + areaOf(report, row.general, rendered) + "," +
               flashes(row.red) + "," + seconds(report.secondsAt(row.red.startFrame)) + "," +
               areaOf(report, row.red, rendered) + "," + (fails ? "1" : "0") + "\n";
    }
    return out;
}

// The ending is matched in any case: "run.JSON" gives "run.csv", while "run.txt" gives
// "run.txt.csv".
std::string csvPathFor(const std::string& jsonPath)
{
    const std::string ending = ".json";
    // Keeps the subtraction below from wrapping round on a short path. A bare ".json" also stops
    // here and becomes ".json.csv".
    if (jsonPath.size() <= ending.size())
        return jsonPath + ".csv";
    std::string tail = jsonPath.substr(jsonPath.size() - ending.size());
    // Only the copied tail is lowered, so the rest of the path keeps its case. tolower is
    // undefined for negative values, hence the unsigned char.
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail != ending)
        return jsonPath + ".csv";
    return jsonPath.substr(0, jsonPath.size() - ending.size()) + ".csv";
}

} // namespace flashcheck
