// The engine's start-up and shutdown order, and the only place that knows it.
// lrkInitEx brings SDL's video up, then opens the data archive, then the window
// with its GL context (the archive's images decoding meanwhile); lrkShutDown takes every module down again (music,
// textures, texts, effects, keys, then the window, the archive and the video)
// so that a later lrkInitEx starts afresh. The modules themselves know nothing
// of each other's lifetime. Called by the host on the main thread.
#include "engine/internal.h"
#include "common/terminal_text.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

namespace {

// Without a display there is no window to put a box on, so the reason goes to
// standard error (and the log) and the process ends.
[[noreturn]] void failWithoutWindow(const std::string& text)
{
    lrkMsg("lrkInitEx(): %s\n", text.c_str());
    if (!lumarack::detail::logGoesToStderr())
        std::fprintf(stderr, "%s\n", terminal_text::escapeControls(text, true).c_str());
    platform::exitProcess(1);
}

} // namespace

extern "C" bool lrkInitEx(int width, int height, int bitsPerPixel, bool fullscreen, bool vsync, bool alwaysOnTop,
                          bool alwaysOnTop2, int, int aspectIndex, const char* archive, int refreshRate)
{
    namespace detail = lumarack::detail;
    if (detail::engineWindow() != nullptr) {
        lrkMsg("lrkInitEx(): the engine is already running; call lrkShutDown first\n");
        return true;
    }

    std::string problem;
    if (!detail::startVideo(problem))
        failWithoutWindow(problem);

    // The archive comes before the window, so a failure leaves no window behind.
    if (!detail::openArchive(archive, problem)) {
        lrkMsg("lrkInitEx(): %s\n", problem.c_str());
        platform::messageBox(nullptr, problem.c_str(), "ERROR", platform::BoxIcon::Error);
        detail::stopVideo();
        platform::exitProcess(1);
    }

    // The images decode while the window and its context come up.
    detail::startImagePrefetch();

    detail::WindowRequest request;
    request.width = width;
    request.height = height;
    request.bitsPerPixel = bitsPerPixel;
    request.fullscreen = fullscreen;
    request.vsync = vsync;
    request.alwaysOnTop = alwaysOnTop || alwaysOnTop2;
    request.aspectIndex = aspectIndex;
    request.refreshRate = refreshRate;
    if (!detail::openWindow(request, problem)) {
        detail::stopImagePrefetch();
        detail::closeArchive();
        failWithoutWindow(problem);
    }
    return true;
}

extern "C" void lrkShutDown()
{
    namespace detail = lumarack::detail;
    detail::musicShutDown();
    detail::releaseTextures();
    detail::forgetTexts();
    detail::forgetEffects();
    detail::resetKeys();
    detail::closeWindow();
    detail::closeArchive();
    detail::stopVideo();
}
