// console.h: everything m3917-capture says on standard error: its own
// messages, the engine's log, message boxes (which must never wait for a
// click) and the progress bar, kept from trampling on each other.
//
// The engine's log is passed through, but a line already shown once is only
// counted (a program missing a uniform logs it on every frame); the count is
// told at the end. The progress bar redraws in place on a terminal and prints
// a plain line every tenth of the way otherwise. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// Installs the log and message-box sinks. Call before the engine starts.
void installConsole();

// One line of the tool's own ("m3917-capture: " is put in front).
void say(const std::string& line);

// How many message boxes were sent to standard error so far.
int messageBoxesShown();

// The progress bar's text for `done` of `total` `unit`s after `elapsed`
// seconds; with `fps` above 0 (frames of that rate) also the speed against
// real time.
std::string progressText(std::int64_t done, std::int64_t total, double elapsedSeconds, int fps, int barWidth,
                         const char* unit = "frames");

class Progress {
public:
    Progress(std::int64_t total, int fps, const char* unit = "frames");
    void update(std::int64_t done);
    // Leaves the final state on its own line.
    void finish();

private:
    std::int64_t total_;
    int fps_;
    const char* unit_;
    double startSeconds_;
    double lastDrawSeconds_ = -1.0;
    int lastTenth_ = -1;
    bool terminal_;
};

// The number of log lines that were held back as repeats, and a note about
// them if any.
void reportHeldBackLines();

} // namespace capture
