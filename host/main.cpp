// main.cpp: the program's entry. Reads the command line, finds the show's
// data, shows the setup dialog (or takes the choices as they stand with
// --play), remembers them, then plays the show until the music ends, Esc is
// pressed or the window is closed (each with its fade), and leaves the desktop
// as it found it.
#include "common/terminal_text.h"
#include "common/version.h"
#include "engine/archive.h"
#include "host/cache_warmer.h"
#include "host/command_line.h"
#include "host/data_location.h"
#include "host/lumarack.h"
#include "host/show_frame.h"
#include "host/setup_dialog_apart.h"
#include "host/show_startup.h"
#include "platform/gtk_message_box.h"
#include "platform/platform.h"
#include "platform/process_memory.h"
#include "platform/termination.h"
#include "setup/display_settings.h"
#include "setup/settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kFailedStatus = 1;
constexpr int kBadOptionsStatus = 2;

void runFrameLoop(LoopState& state)
{
    while (!state.quit) {
        // Messages first: no frame is drawn while any are waiting.
        if (takeMessage(state))
            continue;
        stepShowFrame(state, FrameWork::Draw);
        platform::swapBuffers(lrkGetHDC());
    }
}

// A failure before the show: said on standard error, in the log and in a box.
void reportFailure(const std::string& text)
{
    lrkMsg("%s\n", text.c_str());
    platform::messageBox(nullptr, text.c_str(), "M3917", platform::BoxIcon::Error);
}

// The archive the engine is to open, found before anything is shown: --data
// as given, else the first of the usual places. False (reported) when none
// exists; else `located` names it.
bool locateData(const host::CommandLine& commandLine, std::string& located)
{
    std::string path = commandLine.dataPath;
    if (path.empty()) {
        const std::vector<std::string> tried = host::systemDataArchiveCandidates(kDataArchiveName);
        path = host::firstExisting(tried);
        if (path.empty()) {
            reportFailure(host::missingArchiveText(kDataArchiveName, tried));
            return false;
        }
    } else if (host::firstExisting({path}).empty()) {
        reportFailure("The show's data " + terminal_text::quoteValue(path) + " (--data) does not exist.");
        return false;
    }
    // Opened once here, so that data the show cannot use (not a ZIP, holding
    // none of its files, a FIFO, unreadable) is refused before the dialog.
    std::string problem;
    lumarack::setArchiveRequiredFiles(host::showDataFiles());
    if (!lumarack::checkArchive(path.c_str(), problem)) {
        reportFailure(problem);
        return false;
    }
    lumarack::setArchiveOverride(path.c_str());
    located = path;
    return true;
}

// The remembered choices with the command line's over them. 0 when they can
// be honoured, else the exit status.
int prepareChoices(DisplaySettings& settings, const host::CommandLine& commandLine)
{
    const std::string problem = checkChoices(settings, commandLine.choices);
    if (!problem.empty()) {
        std::fprintf(stderr, "m3917: %s\n", problem.c_str());
        return kBadOptionsStatus;
    }
    std::string readProblem;
    const SetupChoices remembered = settings_file::load(settings_file::defaultPath(), readProblem);
    if (!readProblem.empty()) {
        lrkMsg("The last choices were not read: %s\n", readProblem.c_str());
    }
    settings.initialChoices = overlayChoices(remembered, commandLine.choices);
    return 0;
}

// --play: the choices as the dialog would open with them, and Play. A window
// is kept inside the desktop with the frame the window manager will put round
// it; the engine centres it, so each axis needs room for its two margins on
// both sides (as the dialog reckons it).
void takeChoicesWithoutDialog(DisplaySettings& settings)
{
    applyPlan(settings, planSetup(settings, settings.initialChoices));
    int areaWidth = 0;
    int areaHeight = 0;
    if (settings.fullscreen || !platform::usableDesktopSize(areaWidth, areaHeight)) {
        return;
    }
    platform::FrameMargins frame;
    platform::windowFrameMargins(frame);
    int width = settings.width();
    int height = settings.height();
    fitWindowInside(width, height, areaWidth, areaHeight, 2 * (frame.left + frame.right),
                    2 * (frame.top + frame.bottom));
    if (width != settings.width() || height != settings.height()) {
        lrkMsg("A %d x %d window does not fit the desktop's %d x %d with its frame; playing in %d x %d\n",
               settings.width(), settings.height(), areaWidth, areaHeight, width, height);
        settings.windowWidth = width;
        settings.windowHeight = height;
    }
}

void rememberChoices(const DisplaySettings& settings)
{
    std::string problem;
    if (!settings_file::save(settings_file::defaultPath(), choicesOf(settings), problem)) {
        lrkMsg("The choices were not kept for next time: %s\n", problem.c_str());
    }
}

// What the command line alone answers (help, version, bad options); -1 to go on.
int answerCommandLine(const host::CommandLineResult& parsed)
{
    switch (parsed.kind) {
    case host::CommandLineResult::Kind::Help: std::fputs(host::usageText().c_str(), stdout); return 0;
    case host::CommandLineResult::Kind::Version: std::printf("m3917 %s\n", kM3917Version); return 0;
    case host::CommandLineResult::Kind::Error:
        std::fprintf(stderr, "m3917: %s\n\n%s", parsed.error.c_str(), host::usageText().c_str());
        return kBadOptionsStatus;
    case host::CommandLineResult::Kind::Run: break;
    }
    return -1;
}

// Running out of memory or threads anywhere (an allocation, a thread that
// cannot start, a worker's failure taken on this thread) ends here: one line,
// the desktop put back as far as it can be, and the failure status.
[[noreturn]] void endOnUncaught(std::exception_ptr failure)
{
    std::string text;
    try {
        text = platform::uncaughtFailureText(failure);
    } catch (...) {
        // Not even the line's few bytes.
        std::fputs("m3917: out of memory\n", stderr);
        std::_Exit(kFailedStatus);
    }
    lrkMsg("m3917: %s\n", text.c_str()); // never throws
    try {
        stopCacheWarmers();
        shutDownShow(kFailedStatus);
    } catch (...) {
        // Nothing more to put back.
    }
    // Without the static destructors: in a process out of memory they could
    // only fail again. The log is already written.
    std::fflush(nullptr);
    std::_Exit(kFailedStatus);
}

int run(int argc, char** argv)
{
    platform::setOnScreenBox(platform::showGtkMessageBox);
    const host::CommandLineResult parsed = host::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const int status = answerCommandLine(parsed); status >= 0) {
        return status;
    }
    const host::CommandLine& commandLine = parsed.commandLine;
    std::string data;
    if (!locateData(commandLine, data)) {
        return kFailedStatus;
    }

    DisplaySettings& settings = displaySettings();
    if (const int status = prepareChoices(settings, commandLine); status != 0) {
        return status;
    }
    if (commandLine.play) {
        takeChoicesWithoutDialog(settings);
    } else {
        // The driver's shader cache fills while the viewer chooses.
        startCacheWarmers(WarmUpTarget{1280, 720, false, data});
        // In a process of its own: what it takes is not kept by the show.
        int endedStatus = 0;
        const bool shown = runSetupDialogApart(settings, endedStatus);
        if (endedStatus != 0) {
            stopCacheWarmers();
            return shutDownShow(endedStatus);
        }
        if (!shown) {
            stopCacheWarmers();
            reportFailure("The setup dialog could not be opened: there is no display to show it on "
                          "(is DISPLAY set?).");
            return shutDownShow(kFailedStatus);
        }
    }
    LoopState state;
    if (settings.startRequested) {
        rememberChoices(settings);
        // Helpers share the driver's compiling with the start-up, unless the
        // dialog's ones finished it.
        startPlayWarmers(WarmUpTarget{settings.width(), settings.height(), settings.lowResRenderTargets, data});
        std::string error;
        const bool started = startShowCaught(settings, state, error);
        stopCacheWarmers();
        if (started) {
            platform::deferTermination();
            runFrameLoop(state);
        }
    }
    stopCacheWarmers();
    return shutDownShow(state.exitCode);
}

} // namespace

int main(int argc, char** argv)
{
    platform::prepareProcess();
    platform::giveBackLargeBlocks();
    try {
        return run(argc, argv);
    } catch (...) {
        endOnUncaught(std::current_exception());
    }
}
