// The live start-up on real Mesa, in a window under Xvfb: the banner and the
// photosensitivity warning are on screen before the show makes its programs,
// so that the warning's least time runs while the images, the targets and
// the programs are made instead of after them. Read back from the window's
// front buffer at the moment the shader registry starts, from the show's own
// log line.
#include <gtest/gtest.h>

#include "engine/archive.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "host/show_startup.h"
#include "setup/display_settings.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool) that clash with the test library.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// What the window showed when the shader registry began; -1 until then.
struct Seen {
    std::thread::id main = std::this_thread::get_id();
    long litPixels = -1; // -2: the window could not be read
    long litLater = -1;  // as the warm-up ends: the picture is up by then whatever the order
    std::string lines;
};
Seen g_seen;

// The show's window as the X server holds it: what a viewer sees.
long litPixelsOnScreen()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(lrkGetHWND()), &info) == SDL_FALSE ||
        info.subsystem != SDL_SYSWM_X11)
        return -2;
    // What the show has drawn may still wait in its own connection's buffer
    // (the show is held in this call): send it to the server first.
    XSync(info.info.x11.display, False);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -2;
    const Window window = info.info.x11.window;
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0)
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    long lit = image == nullptr ? -2 : 0;
    for (int y = 0; image != nullptr && y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) > 3 * 64)
                ++lit;
        }
    }
    if (image != nullptr)
        XDestroyImage(image);
    XCloseDisplay(display);
    return lit;
}

// The same, given the X server a moment to take what the show already sent:
// its swaps travel on the show's own connection, which a loaded machine's
// server may not have read yet. The show itself is held in this call (its
// log line), so nothing it draws later can arrive meanwhile.
long litPixelsOnScreenSoon()
{
    long lit = litPixelsOnScreen();
    for (int tries = 0; tries < 40 && lit >= 0 && lit <= kWidth * kHeight / 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lit = litPixelsOnScreen();
    }
    return lit;
}

void watchLog(const char* line, void*)
{
    // The song decodes on a worker thread, which logs too; GL is the main
    // thread's.
    if (std::this_thread::get_id() != g_seen.main)
        return;
    g_seen.lines += line;
    if (g_seen.litPixels == -1 && std::strstr(line, "ShaderManager::init()") != nullptr)
        g_seen.litPixels = litPixelsOnScreenSoon();
    if (g_seen.litLater == -1 && std::strstr(line, "warmUpShowPasses()") != nullptr)
        g_seen.litLater = litPixelsOnScreenSoon();
}

// An X server of the test's own, so that no other test's window, on the
// display the tests share, lies over the show's and reads in its place.
// Its display name, or "" when Xvfb could not start; it ends with the test.
std::string startOwnXServer(pid_t& server)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const std::string fd = std::to_string(fds[1]);
    server = ::fork();
    if (server == 0) {
        ::close(fds[0]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

TEST(StartupPictureFirst, TheWarningIsOnScreenBeforeTheProgramsAreMade)
{
    pid_t server = -1;
    const std::string display = startOwnXServer(server);
    // The server ends with the test, whichever way it ends.
    struct EndServer {
        pid_t& pid;
        ~EndServer()
        {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } endServer{server};
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // No helper and no cache to fill: the show compiles its warm-up itself.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    static DisplaySettings settings([](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight), 32, 60};
        return true;
    });
    settings.fullscreen = false;
    installDisplaySettings(&settings);
    lumarack::setArchiveOverride(M3917_DATA_PAK);
    lumarack::setLogSink(&watchLog, nullptr);
    startShow(settings);
    shutDownShow(0);
    lumarack::setLogSink(nullptr, nullptr);

    ASSERT_NE(g_seen.litPixels, -1) << "the shader registry never started:\n" << g_seen.lines;
    ASSERT_NE(g_seen.litPixels, -2) << "the show's window could not be read from the X server";
    // The way of looking sees the picture once it is certainly up.
    ASSERT_GT(g_seen.litLater, kWidth * kHeight / 100) << "the start-up picture was never seen on screen";
    // The banner and the warning's text cover several per cent of the
    // window; a window not yet drawn reads black.
    EXPECT_GT(g_seen.litPixels, kWidth * kHeight / 100)
        << "the window was still blank when the programs were made (" << g_seen.litPixels << " lit pixels)";
}

} // namespace
