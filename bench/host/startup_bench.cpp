// m3917-bench-startup: how long the viewer waits between pressing Play and the
// first frame on screen. Runs the show's own start-up (everything after the
// setup dialog) in a visible window of the chosen mode, draws and swaps the
// first frame, and prints the time of each stage. One run per process, so
// every figure includes the cold start of the GL driver, as the viewer sees it.
//
//   m3917-bench-startup [WIDTH HEIGHT] [--data PATH]
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/driven.h"
#include "host/lumarack.h"
#include "host/show_frame.h"
#include "host/show_startup.h"
#include "platform/platform.h"
#include "setup/display_settings.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    int width = 1024;
    int height = 768;
    std::string data = std::string(M3917_BUILD_DIR) + "/data.pak";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (i + 1 < argc) {
            width = std::atoi(argv[i]);
            height = std::atoi(argv[++i]);
        }
    }

    // The one mode the bench plays in, windowed, as if picked in the dialog.
    static DisplaySettings settings([&](int index, DisplayMode& out) {
        if (index > 0) return false;
        out = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 32, 60};
        return true;
    });
    settings.refreshRate = 60;
    installDisplaySettings(&settings);
    lumarack::setArchiveOverride(data.c_str());
    lumarack::setLogSink([](const char*, void*) {}, nullptr);

    const auto start = std::chrono::steady_clock::now();
    startShow(settings);
    const double started = secondsSince(start);
    LoopState state;
    drawShowFrame(state);
    platform::swapBuffers(lrkGetHDC());
    glFinish();
    const double firstFrame = secondsSince(start);

    std::printf("%dx%d: start-up %.0f ms, first frame on screen %.0f ms after Play\n", width, height,
                started * 1000.0, firstFrame * 1000.0);
    return shutDownShow(0);
}
