// hud_line.cpp: see hud_line.h.
#include "demo/hud_line.h"

#include "demo/frame_values.h"
#include "demo/transport.h"

#include <cmath>
#include <cstdio>

namespace demo {

std::string hudLine(const HudValues& v)
{
    char text[256];
    const BarBeat at = barBeatAt(v.musicMs);
    // %.0f rounds to nearest, so without the floor 999.7 ms would read as 1000. Two spaces part
    // the fields and single ones stay inside them; wrapAtGaps relies on that.
    int n = std::snprintf(text, sizeof text, "%.0f ms  bar %lld:%d  state %d %s", std::floor(v.musicMs),
                          static_cast<long long>(at.bar), at.beat, static_cast<int>(v.state),
                          programNames[shaderIdForState(v.state)]);
    std::string line(text, static_cast<std::size_t>(n));
    // An end at the start of bar 9 prints as bar 8.
    if (v.loopStartMs && v.loopEndMs && *v.loopEndMs > *v.loopStartMs) {
        // The end is the start of the bar after the loop's last.
        n = std::snprintf(text, sizeof text, "  loop %lld-%lld", static_cast<long long>(barBeatAt(*v.loopStartMs).bar),
                          static_cast<long long>(barBeatAt(*v.loopEndMs).bar - 1));
        line.append(text, static_cast<std::size_t>(n));
    }
    if (v.speed != 1.0) {
        n = std::snprintf(text, sizeof text, "  %.2fx", v.speed);
        line.append(text, static_cast<std::size_t>(n));
    }
    if (v.paused)
        line += "  paused";
    n = std::snprintf(text, sizeof text, "  %.1f fps  median %.1f ms  p99 %.1f ms  late %ld", v.times.fps,
                      v.times.medianMs, v.times.p99Ms, v.times.late);
    line.append(text, static_cast<std::size_t>(n));
    return line;
}

std::vector<std::string> wrapAtGaps(const std::string& line, int columns)
{
    // A column count of 0 or less turns wrapping off.
    if (columns <= 0 || line.size() <= static_cast<std::size_t>(columns))
        return {line};
    // The line's fields, each with the gap that follows it dropped.
    std::vector<std::string> fields;
    // After a line that ends in a gap, at equals the size and the last field is empty.
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t gap = line.find("  ", at);
        fields.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        if (gap == std::string::npos)
            break;
        at = gap + 2;
    }
    std::vector<std::string> lines;
    std::string current;
    for (const std::string& field : fields) {
        // The 2 is the gap put back between fields. At 20 columns, "1000 ms" and "bar 1:1" take 7
        // + 2 + 7 = 16 and share a line; "state 0 raymarch" would make it 34 and starts the next.
        // A field wider than the limit is kept whole on its own line, and the empty check stops a
        // blank line from going in before it.
        if (!current.empty() && current.size() + 2 + field.size() > static_cast<std::size_t>(columns)) {
            lines.push_back(current);
            current.clear();
        }
        current += current.empty() ? field : "  " + field;
    }
    lines.push_back(current);
    return lines;
}

} // namespace demo
