// main.cpp: the program's entry. Shows the setup dialog, then plays the show
// until the music ends, Esc is pressed or the window is closed (each with its
// fade), and leaves the desktop as it found it.
#include "host/lumarack.h"
#include "host/show_frame.h"
#include "host/show_startup.h"
#include "platform/platform.h"
#include "platform/termination.h"
#include "setup/display_settings.h"

namespace {

void runFrameLoop(LoopState& state) {
    while (!state.quit) {
        // Messages first: no frame is drawn while any are waiting.
        if (takeMessage(state)) continue;
        drawShowFrame(state);
        platform::swapBuffers(lrkGetHDC());
    }
}

} // namespace

int main() {
    platform::prepareProcess();
    clearColor = {0.0f, 0.0f, 0.0f};
    DisplaySettings& settings = displaySettings();
    LoopState state;
    try {
        settings.runDialog();
        if (settings.startRequested) {
            startShow(settings);
            platform::deferTermination();
            runFrameLoop(state);
        }
    } catch (const char* text) {
        lrkMsg("Exception: %s\n", text);
    }
    return shutDownShow(state.exitCode);
}
