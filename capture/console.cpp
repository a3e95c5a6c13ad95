// Standard error for the capture tool: see console.h.
#include "capture/console.h"

#include "common/terminal_text.h"
#include "engine/log.h"
#include "platform/platform.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace capture {

namespace {

// Merges the engine's log, message boxes, the tool's own lines and the progress bar into standard
// error. On a terminal the bar is drawn without a newline, so Progress::update sets g_barShown,
// and log lines, boxes and say call clearBar before they print. Log text passes from logSink
// through g_partialLine to emitLogLine, which drops lines already in g_seenLines. All of this is
// unlocked file-level state, and reportHeldBackLines belongs at the end, once the log has stopped.
std::set<std::string> g_seenLines;
std::string g_partialLine;
long g_heldBack = 0;
int g_boxes = 0;
bool g_barShown = false; // a progress bar is on the current terminal line

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void clearBar()
{
    if (g_barShown) {
        // The carriage return goes to the start of the line and ESC[K erases from there to its
        // end, so the next text starts on an empty line.
        std::fputs("\r\033[K", stderr);
        g_barShown = false;
    }
}

void emitLogLine(const std::string& line)
{
    // insert reports false for a line already in the set. Whole lines are compared, so two that
    // differ in one number are both shown.
    if (!g_seenLines.insert(line).second) {
        ++g_heldBack;
        return;
    }
    clearBar();
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

// The engine's log arrives in pieces that need not end in a newline.
void logSink(const char* text, void*)
{
    if (text == nullptr)
        return;
    g_partialLine += text;
    std::size_t nl;
    // One piece can hold several lines or none: "ab\ncd" emits "ab" and keeps "cd" until its
    // newline comes.
    while ((nl = g_partialLine.find('\n')) != std::string::npos) {
        emitLogLine(g_partialLine.substr(0, nl));
        g_partialLine.erase(0, nl + 1);
    }
}

void boxSink(const char* text, const char* caption, platform::BoxIcon, void*)
{
    ++g_boxes;
    clearBar();
    // A box's text can name a member or a file: shown escaped, as the log is.
    const std::string shownCaption = terminal_text::escapeControls(caption != nullptr ? caption : "", false);
    const std::string shownText = terminal_text::escapeControls(text != nullptr ? text : "", true);
    std::fprintf(stderr, "m3917-capture: message box%s%s%s: %s\n", shownCaption.empty() ? "" : " \"",
                 shownCaption.c_str(), shownCaption.empty() ? "" : "\"", shownText.c_str());
}

std::string clockText(double seconds)
{
    // progressText passes -1 while there is no rate to divide by, which shows as dashes.
    if (!std::isfinite(seconds) || seconds < 0)
        return "--:--";
    // Rounding comes before the choice of format, so 3599.6 seconds read 1:00:00 and not 60:00.
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

} // namespace

void installConsole()
{
    lumarack::setLogSink(logSink, nullptr);
    platform::setMessageBoxSink(boxSink, nullptr);
}

void say(const std::string& line)
{
    clearBar();
    // The tool's lines carry paths and values from the command line.
    std::fprintf(stderr, "m3917-capture: %s\n", terminal_text::escapeControls(line, true).c_str());
}

int messageBoxesShown()
{
    return g_boxes;
}

std::string progressText(std::int64_t done, std::int64_t total, double elapsedSeconds, int fps, int barWidth,
                         const char* unit)
{
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // done must lie between 0 and total, or one of the two lengths goes negative. 45 of 90 at a
    // width of 30 gives 15 of each sign.
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(barWidth - filled), '-');
    const double rate = elapsedSeconds > 0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : -1.0;
    char speed[64];
    if (fps > 0)
        std::snprintf(speed, sizeof speed, "%.1f fps (%.2fx real time)", rate, rate / fps);
    else
        std::snprintf(speed, sizeof speed, "%.1f a second", rate);
    char buf[256];
    std::snprintf(buf, sizeof buf, "[%s] %lld/%lld %s  %s  left %s", bar.c_str(), static_cast<long long>(done),
                  static_cast<long long>(total), unit, speed, done > 0 ? clockText(left).c_str() : "--:--");
    return buf;
}

Progress::Progress(std::int64_t total, int fps, const char* unit)
    : total_(total), fps_(fps), unit_(unit), startSeconds_(nowSeconds()), terminal_(::isatty(STDERR_FILENO) != 0)
{}

void Progress::update(std::int64_t done)
{
    const double now = nowSeconds();
    if (terminal_) {
        // A few redraws a second are plenty and cost nothing next to a frame.
        if (done < total_ && now - lastDrawSeconds_ < 0.2)
            return;
        lastDrawSeconds_ = now;
        std::fprintf(stderr, "\r%s\033[K", progressText(done, total_, now - startSeconds_, fps_, 30, unit_).c_str());
        std::fflush(stderr);
        g_barShown = true;
        return;
    }
    // Off a terminal a line appears when the whole tenth changes: 89 of 900 is still 0, 90 is 1.
    // lastTenth_ starts at -1, so the first call prints too.
    const int tenth = total_ > 0 ? static_cast<int>(done * 10 / total_) : 10;
    if (tenth == lastTenth_)
        return;
    lastTenth_ = tenth;
    std::fprintf(stderr, "%s\n", progressText(done, total_, now - startSeconds_, fps_, 30, unit_).c_str());
}

void Progress::finish()
{
    // There is nothing to end if a message has wiped the bar since its last redraw.
    if (g_barShown) {
        std::fputc('\n', stderr);
        g_barShown = false;
    }
}

void reportHeldBackLines()
{
    // An unfinished last piece goes through emitLogLine before the count is read, as it may itself
    // be a repeat.
    if (!g_partialLine.empty()) {
        emitLogLine(g_partialLine);
        g_partialLine.clear();
    }
    if (g_heldBack > 0)
        say(std::to_string(g_heldBack) + " repeated log line" + (g_heldBack == 1 ? " was" : "s were") +
            " not shown again");
}

} // namespace capture
