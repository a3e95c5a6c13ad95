// platform.h: the few operating-system services the demo needs outside the
// engine's calls: the window-message queue, message boxes, display modes, the
// window icon, GL procedure lookup, buffer swaps and process exit. Implemented on
// SDL2 in m3917_platform; the GTK 3 part (the setup dialog's toolkit, dialog.h,
// and the on-screen message box, gtk_message_box.h) is m3917_platform_gtk, which
// only the programs that show those link. The host, setup/, render/ and the
// engine call it; only platform/ and engine/ see SDL.
#pragma once

#include <cstdint>

namespace platform {

// Message kinds the host tells apart. Everything else is kOther.
enum MessageKind : std::uint32_t {
    kNone = 0,
    kQuit = 0x0012, // WM_QUIT: the window was closed or the system asked to quit
    kKeyDown = 0x0100,
    kKeyUp = 0x0101,
    kOther = 0xFFFF,
};

// One taken message. `raw` carries the toolkit's event for dispatch.
struct Message {
    std::uint32_t kind = kNone;
    std::uintptr_t wParam = 0; // the quit code for kQuit, the virtual key for keys
    alignas(8) unsigned char raw[64] = {};
};

// Takes the next waiting message, if there is one (PeekMessage with PM_REMOVE).
bool peekMessage(Message& out);
void translateMessage(const Message& message);
// Hands the message to the handler the engine registered (keys, window events).
void dispatchMessage(const Message& message);
using DispatchHandler = void (*)(const void* rawEvent);
void setDispatchHandler(DispatchHandler handler);
// The Windows virtual-key code of an SDL key code (SDL_Keycode), as a key
// message's wParam carries it; 0 for keys that are not mapped. Letters read as
// 'A'..'Z', digits as '0'..'9'. The engine's key table reads keys through it.
int virtualKeyFromSdlKeycode(std::int32_t sdlKeycode);

enum class BoxIcon { None, Information, Warning, Error };
// A modal box with an OK button, above every other window, owned by `owner`
// (the engine's window, or null). Returns when it is dismissed. The box on
// the screen is the one the program installed (setOnScreenBox); without one,
// or when it cannot be shown, SDL's own box; without any display the text
// goes to standard error.
void messageBox(void* owner, const char* text, const char* caption, BoxIcon icon);
// The box a program puts on the screen: false when it could not show one. The
// live show installs GTK's (gtk_message_box.h) at the start of main; programs
// that do not link GTK keep SDL's. Null goes back to SDL's.
using OnScreenBox = bool (*)(void* owner, const char* text, const char* caption, BoxIcon icon);
void setOnScreenBox(OnScreenBox box);
// Where boxes go instead of the screen (driven mode, tests, the capture tool).
// Null shows them again.
using BoxSink = void (*)(const char* text, const char* caption, BoxIcon icon, void* user);
void setMessageBoxSink(BoxSink sink, void* user);
// With no sink installed, true sends boxes to standard error instead of the
// screen (driven mode never opens a visible window, so a box would hang a test).
void setMessageBoxesOffScreen(bool offScreen);
// How many boxes were asked for so far, shown or sent elsewhere. The engine's
// key table compares it to tell that a box has held the keyboard.
unsigned messageBoxesShown();

// Starts SDL's video subsystem on a display someone can see (SDL's invisible
// fallback drivers count only when SDL_VIDEODRIVER names them). An X server
// that refuses a connection for a moment, as a busy one does, is asked again
// for up to about two seconds. Null on success; otherwise why not, and the
// subsystem is left stopped. Balance a success with SDL_QuitSubSystem. The
// engine starts its window with it; the display-mode calls below start it
// when nobody has yet.
const char* startVideo();

// Display mode number `index` of the primary display, in the system's order.
// False past the last one. 4 bytes per pixel reads as 32 bits; an unknown
// refresh rate reads as 60.
struct DisplayModeRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t refreshRate = 0;
};
bool enumDisplaySettings(int index, DisplayModeRecord& out);
// The mode the primary display's desktop runs in now, read as above. False
// when the system cannot tell.
bool desktopDisplayMode(DisplayModeRecord& out);
// The size of the primary display's area that windows may use (less panels
// and docks), in pixels. False when the system cannot tell.
bool usableDesktopSize(int& width, int& height);
// What the window manager's frame adds around a top-level window, in pixels,
// asked before any window is shown. All 0 (and true) without a window
// manager; false when it cannot be told (no X display, no answer).
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool windowFrameMargins(FrameMargins& out);

// Sets the window's large icon from RGBA pixels (width * height * 4 bytes).
void setWindowIcon(void* window, const unsigned char* rgba, int width, int height);

// The address of a GL entry point, or null. Needs a current context.
void* getGlProcAddress(const char* name);

// Shows the back buffer of the window that lrkGetHDC() handed out.
void swapBuffers(void* deviceContext);

// Ends the process at once with this status; the log is flushed first.
[[noreturn]] void exitProcess(int status);

} // namespace platform
