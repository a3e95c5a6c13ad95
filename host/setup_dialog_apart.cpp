// setup_dialog_apart.cpp: see setup_dialog_apart.h.
#include "host/setup_dialog_apart.h"

#include "engine/lumarack.h"
#include "platform/dialog_apart.h"
#include "setup/display_settings.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs the setup dialog through platform::runApart and brings its result back into the caller's
// settings. The work lambda runs the dialog, packs the settings into a DialogAnswer and returns it
// as a byte string; the caller checks the length, unpacks it and copies the fields over its own
// DisplaySettings. If no process starts, the dialog works on those settings directly and nothing
// is copied.
constexpr int kFailedStatus = 1;

// What the setup dialog changes in the settings, as its process hands it
// back: the same program on both sides of the pipe, so plain bytes.
struct DialogAnswer {
    bool shown = false;
    bool startRequested = false;
    std::int32_t selectedResolution = 0;
    std::int32_t refreshRate = 0;
    bool fullscreen = false;
    bool alwaysOnTop = false;
    bool lowResRenderTargets = false;
    bool reducedFlashing = false;
    std::int32_t aspectRatioIndex = 0;
    bool aspectChosen = false;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
};

DialogAnswer answerOf(const DisplaySettings& s, bool shown)
{
    DialogAnswer a;
    a.shown = shown;
    a.startRequested = s.startRequested;
    a.selectedResolution = s.selectedResolution;
    a.refreshRate = s.refreshRate;
    a.fullscreen = s.fullscreen;
    a.alwaysOnTop = s.alwaysOnTop;
    a.lowResRenderTargets = s.lowResRenderTargets;
    a.reducedFlashing = s.reducedFlashing;
    a.aspectRatioIndex = s.aspectRatioIndex;
    a.aspectChosen = s.aspectChosen;
    a.windowWidth = s.windowWidth;
    a.windowHeight = s.windowHeight;
    return a;
}

// Mirrors answerOf field for field: a setting the dialog can change has to be in the struct and in
// both functions, or the choice is lost on the way back. The shown flag is left out, being the
// caller's return value.
void takeAnswer(DisplaySettings& s, const DialogAnswer& a)
{
    s.startRequested = a.startRequested;
    s.selectedResolution = a.selectedResolution;
    s.refreshRate = a.refreshRate;
    s.fullscreen = a.fullscreen;
    s.alwaysOnTop = a.alwaysOnTop;
    s.lowResRenderTargets = a.lowResRenderTargets;
    s.reducedFlashing = a.reducedFlashing;
    s.aspectRatioIndex = a.aspectRatioIndex;
    s.aspectChosen = a.aspectChosen;
    s.windowWidth = a.windowWidth;
    s.windowHeight = a.windowHeight;
}

} // namespace

bool runSetupDialogApart(DisplaySettings& settings, int& endedStatus)
{
    endedStatus = 0;
    const auto work = [&settings] {
        // runDialog finishes before answerOf's body starts, and answerOf takes the settings by
        // reference, so the copy holds what the dialog changed.
        const DialogAnswer answer = answerOf(settings, settings.runDialog());
        return std::string(reinterpret_cast<const char*>(&answer), sizeof answer);
    };
    std::string bytes;
    int status = 0;
    switch (platform::runApart(work, bytes, status)) {
    case platform::ApartOutcome::NotStarted:
        lrkMsg("The setup dialog runs in the show's process: no process could be started for it\n");
        return settings.runDialog();
    case platform::ApartOutcome::Ended: endedStatus = status; return false;
    case platform::ApartOutcome::Answered: break;
    }
    // A short or long answer must not reach the memcpy, which reads exactly sizeof(DialogAnswer)
    // bytes; the settings stay untouched here.
    if (bytes.size() != sizeof(DialogAnswer)) {
        lrkMsg("The setup dialog's answer was not understood (%zu bytes)\n", bytes.size());
        endedStatus = kFailedStatus;
        return false;
    }
    DialogAnswer answer;
    std::memcpy(&answer, bytes.data(), sizeof answer);
    takeAnswer(settings, answer);
    return answer.shown;
}
