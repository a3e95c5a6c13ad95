// main.cpp: the program's entry. Reads the command line, finds the show's
// data, shows the setup dialog (or takes the choices as they stand with
// --play), remembers them, then plays the show until the music ends, Esc is
// pressed or the window is closed (each with its fade), and leaves the desktop
// as it found it. --compo plays at the desktop's own mode and ends at once;
// --loop plays the show over and over. The log's last line says how the run
// ended.
#include "common/terminal_text.h"
#include "common/version.h"
#include "engine/archive.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "host/command_line.h"
#include "host/data_reload.h"
#include "host/data_location.h"
#include "host/show_again.h"
#include "warmup/cache_warmer.h"
#include "host/show_frame.h"
#include "host/setup_dialog_apart.h"
#include "host/show_startup.h"
#include "platform/end_keys.h"
#include "platform/gtk_message_box.h"
#include "platform/platform.h"
#include "platform/process_memory.h"
#include "platform/termination.h"
#include "setup/display_settings.h"
#include "setup/settings_file.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFailedStatus = 1;
constexpr int kBadOptionsStatus = 2;

// --debug: the GL errors a frame left, logged with the music time, at most a
// few a frame (a lost context answers forever). Returns how many.
int logGlErrors()
{
    int count = 0;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && count < 16; e = glGetError()) {
        lrkMsg("OpenGL error 0x%04x at music time %d ms\n", e, lrkGetModulePosition());
        ++count;
    }
    return count;
}

// A looping show starts again each time it reaches its end, and only then.
void runFrameLoop(LoopState& state, bool loop, bool debug, DataReload* reload)
{
    long glErrors = 0;
    for (;;) {
        while (!state.quit) {
            // Messages first: no frame is drawn while any are waiting.
            if (takeMessage(state))
                continue;
            // Saved programs and images are taken between frames (--data DIR).
            if (reload != nullptr)
                reload->poll(state);
            stepShowFrame(state, FrameWork::Draw);
            platform::swapBuffers(lrkGetHDC());
            if (debug)
                glErrors += logGlErrors();
        }
        if (debug)
            lrkMsg("--debug: %ld OpenGL errors so far\n", glErrors);
        if (!loop || state.ending != ShowEnd::Finished)
            return;
        playShowAgain(state);
    }
}

// For tests of the loop only: M3917_TEST_SHOW_MS shortens the show to that
// many ms of music (1000 to the whole show), so that a test sees several
// passes in seconds. Said in the log, so a shortened run is never mistaken
// for a fault.
void applyTestShowLength(LoopState& state)
{
    const char* value = std::getenv("M3917_TEST_SHOW_MS");
    if (value == nullptr || value[0] == '\0')
        return;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (*end != '\0' || ms < 1000 || ms > kShowEndMs) {
        lrkMsg("M3917_TEST_SHOW_MS=%s is not a show length from 1000 to %d ms; the whole show plays\n", value,
               kShowEndMs);
        return;
    }
    state.showEndMs = static_cast<int>(ms);
    lrkMsg("The show is shortened to %ld ms for a test (M3917_TEST_SHOW_MS)\n", ms);
}

// The words of the log's last line for how the show ended.
const char* showEndText(const LoopState& state)
{
    switch (state.ending) {
    case ShowEnd::Finished: return "the show's end";
    case ShowEnd::Escape: return "Esc";
    case ShowEnd::Closed: return "the window was closed";
    case ShowEnd::Signal: return "a termination signal";
    case ShowEnd::None: break;
    }
    return "the show stopped";
}

// A failure before the show: said on standard error, in the log and in a box.
void reportFailure(const std::string& text)
{
    lrkMsg("%s\n", text.c_str());
    platform::messageBox(nullptr, text.c_str(), "M3917", platform::BoxIcon::Error);
}

// --compo: the desktop's own mode, fullscreen, and the aspect nearest it
// (unless --aspect names one). False (said) when the mode cannot be read.
bool takeDesktopMode(host::CommandLine& commandLine)
{
    platform::DisplayModeRecord desktop;
    if (!platform::desktopDisplayMode(desktop)) {
        reportFailure("The desktop's display mode cannot be read (--compo plays at it).");
        return false;
    }
    commandLine.choices.width = static_cast<int>(desktop.width);
    commandLine.choices.height = static_cast<int>(desktop.height);
    commandLine.choices.refreshRate = static_cast<int>(desktop.refreshRate);
    commandLine.choices.fullscreen = true;
    lrkMsg("--compo: fullscreen at the desktop's %u x %u at %u Hz\n", desktop.width, desktop.height,
           desktop.refreshRate);
    return true;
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
    // A compo plays the same whatever was chosen on this machine before.
    if (commandLine.compo) {
        settings.initialChoices = commandLine.choices;
        return 0;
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
    lumarack::logRunEnd("a failure");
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

// --compo ends the process at once. Nothing of the desktop was changed (no
// mode switch, no gamma), so there is nothing to put back, and leaving
// fullscreen the polite way waits up to a tenth of a second for a window
// manager to answer; the X server takes the window away as the connection
// closes, and the sound device goes with the process.
[[noreturn]] void endCompoAtOnce(const LoopState& state)
{
    stopCacheWarmers();
    lumarack::logRunEnd(showEndText(state));
    platform::exitProcess(state.exitCode);
}

// --compo: Esc or Alt-F4 pressed while a frame is being drawn ends the
// process then, not after the frame (platform/end_keys.h). Called on the
// watcher's thread; the log takes lines from any thread.
[[noreturn]] void endCompoOnKey(const char*)
{
    lumarack::logRunEnd("Esc");
    platform::exitProcess(0);
}

// Ends the run with the log's last line.
int endRun(int status, const char* how)
{
    lumarack::logRunEnd(how);
    return status;
}

// How a run that got as far as the show ended, for the log's last line.
const char* runEndText(const DisplaySettings& settings, const LoopState& state, bool started, bool failed)
{
    if (!settings.startRequested)
        return "Quit in the setup dialog";
    if (failed || (!started && !state.quit))
        return "a failure";
    if (!started) {
        if (state.exitCode >= 128)
            return "a termination signal during the start";
        return "the start was ended (Esc or the window closed)";
    }
    return showEndText(state);
}

int run(int argc, char** argv)
{
    platform::setOnScreenBox(platform::showGtkMessageBox);
    const host::CommandLineResult parsed = host::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const int status = answerCommandLine(parsed); status >= 0) {
        return status;
    }
    host::CommandLine commandLine = parsed.commandLine;
    std::string data;
    if (!locateData(commandLine, data)) {
        return endRun(kFailedStatus, "a failure");
    }
    if (commandLine.compo && !takeDesktopMode(commandLine)) {
        return endRun(shutDownShow(kFailedStatus), "a failure");
    }

    DisplaySettings& settings = displaySettings();
    if (const int status = prepareChoices(settings, commandLine); status != 0) {
        return endRun(status, "a failure (bad options)");
    }
    if (commandLine.play || commandLine.compo) {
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
            return endRun(shutDownShow(kFailedStatus), "a failure");
        }
    }
    LoopState state;
    state.endAtOnce = commandLine.compo;
    applyTestShowLength(state);
    bool started = false;
    bool failed = false;
    if (settings.startRequested) {
        if (!commandLine.compo)
            rememberChoices(settings);
        // What is played, in the settings file's words, so that a log shows
        // which remembered choices the options went over.
        lrkMsg("Playing %dx%d %s, low-res=%s, on-top=%s, reduced-flashing=%s\n", settings.width(), settings.height(),
               settings.fullscreen ? "fullscreen" : "windowed", settings.lowResRenderTargets ? "true" : "false",
               settings.alwaysOnTop ? "true" : "false", settings.reducedFlashing ? "true" : "false");
        // Helpers share the driver's compiling with the start-up, unless the
        // dialog's ones finished it.
        startPlayWarmers(WarmUpTarget{settings.width(), settings.height(), settings.lowResRenderTargets, data});
        std::string error;
        started = startShowCaught(settings, state, error);
        failed = !error.empty();
        stopCacheWarmers();
        if (started) {
            if (commandLine.author)
                enterAuthorMode(state);
            if (commandLine.startSeconds) {
                state.reportFirstFrame = true;
                seekShow(state, *commandLine.startSeconds * 1000.0);
            }
            platform::deferTermination();
            if (commandLine.compo && !platform::watchEndKeys(lrkGetHWND(), endCompoOnKey))
                lrkMsg("--compo: the keys are seen between frames only\n");
            // A directory of the archive's files is watched for saved
            // programs and images; a .pak is read once.
            DataReload reload;
            std::error_code notDirectory;
            const bool watched = std::filesystem::is_directory(data, notDirectory) &&
                                 reload.start(data, WarmUpTarget{settings.width(), settings.height(),
                                                                 settings.lowResRenderTargets, data});
            runFrameLoop(state, commandLine.loop, commandLine.debug, watched ? &reload : nullptr);
            if (commandLine.compo)
                endCompoAtOnce(state);
        }
    }
    stopCacheWarmers();
    const int status = shutDownShow(state.exitCode);
    return endRun(status, runEndText(settings, state, started, failed));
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
