// The window and its GL context: SDL's video, opening and closing the window
// (called in order by lifecycle.cpp) and what depends on the window (title,
// handles, viewport and projections, gamma). Main thread only.
#include "engine/driven.h"
#include "engine/internal.h"
#include "common/terminal_text.h"
#include "engine/keys.h"
#include "engine/letterbox.h"
#include "engine/lumarack.h"
#include "platform/platform.h"
#include "platform/termination.h"

#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Window {
    bool videoStarted = false; // SDL's video subsystem is ours to quit
    SDL_Window* handle = nullptr;
    SDL_GLContext context = nullptr;
    int aspectIndex = -1;
    lumarack::ViewportRect viewport;
    bool gammaChanged = false;
    bool gammaFailureReported = false; // said once per process
};

Window window;

// The engine's viewport times this: a frame drawn off-screen at N times the
// window's size (render/supersample.h) keeps the letterbox in proportion.
int viewportScale = 1;

const char* aspectName(int index)
{
    switch (index) {
    case 0: return "4:3";
    case 1: return "16:10";
    case 2: return "16:9";
    default: return "the window's own";
    }
}

void applyViewport()
{
    if (window.context != nullptr)
        glViewport(window.viewport.x * viewportScale, window.viewport.y * viewportScale,
                   window.viewport.width * viewportScale, window.viewport.height * viewportScale);
}

void updateViewport()
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window.handle, &width, &height);
    window.viewport = lumarack::letterboxViewport(width, height, window.aspectIndex);
}

// The keys SDL holds down now; on getting the focus back it has just asked
// the X server, so this is the keyboard as it is.
std::array<bool, 256> heldKeys()
{
    std::array<bool, 256> held = {};
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int code = 0; code < count; ++code) {
        if (state[code] == 0)
            continue;
        const int key = platform::virtualKeyFromSdlKeycode(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
        if (key > 0 && key < 256)
            held[static_cast<std::size_t>(key)] = true;
    }
    return held;
}

// Events the host dispatches: keys and focus changes into the key table, size
// changes into the viewport.
void onEvent(const void* raw)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        lumarack::detail::keyEvent(platform::virtualKeyFromSdlKeycode(event.key.keysym.sym), event.type == SDL_KEYDOWN,
                                   event.key.repeat != 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && window.handle != nullptr) {
            updateViewport();
            applyViewport();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            lumarack::detail::keyboardFocusLost();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            lumarack::detail::keyboardFocusGained(heldKeys().data());
        }
        break;
    default: break;
    }
}

void destroyWindow()
{
    if (window.context != nullptr) {
        SDL_GL_MakeCurrent(window.handle, nullptr);
        SDL_GL_DeleteContext(window.context);
        window.context = nullptr;
    }
    if (window.handle != nullptr) {
        SDL_DestroyWindow(window.handle);
        window.handle = nullptr;
    }
}

void setGlAttributes(bool withAlpha)
{
    SDL_GL_ResetAttributes();
    // glGetString(GL_EXTENSIONS) and the fixed-function calls need a
    // compatibility context; never ask for core.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, withAlpha ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, withAlpha ? 8 : 0);
}

void switchToFullscreen(int width, int height, int refreshRate)
{
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window.handle));
    SDL_DisplayMode want = {};
    want.w = width;
    want.h = height;
    want.refresh_rate = refreshRate;
    SDL_DisplayMode closest = {};
    const SDL_DisplayMode* mode = SDL_GetClosestDisplayMode(display, &want, &closest) != nullptr ? &closest : &want;
    // The desktop's own mode needs no switch: the window covers the display
    // as it is, and the display's modes are never touched.
    SDL_DisplayMode desktop = {};
    const bool desktopMode = SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w == width &&
                             desktop.h == height &&
                             (refreshRate <= 0 || desktop.refresh_rate == 0 || desktop.refresh_rate == refreshRate);
    if (!desktopMode && SDL_SetWindowDisplayMode(window.handle, mode) != 0)
        lrkMsg("lrkInitEx(): the display mode could not be set (%s)\n", SDL_GetError());
    if (SDL_SetWindowFullscreen(window.handle, desktopMode ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN) !=
        0)
        lrkMsg("lrkInitEx(): fullscreen could not be entered (%s)\n", SDL_GetError());

    // What the display really runs now, not what the window asked for.
    SDL_DisplayMode got = {};
    if (SDL_GetCurrentDisplayMode(display, &got) != 0)
        got = desktopMode ? desktop : *mode;
    int drawW = 0;
    int drawH = 0;
    SDL_GL_GetDrawableSize(window.handle, &drawW, &drawH);
    const std::string rate = got.refresh_rate > 0 ? std::to_string(got.refresh_rate) + " Hz" : "an unknown rate";
    lrkMsg("lrkInitEx(): fullscreen %dx%d at %d Hz asked, %dx%d at %s obtained (drawable %dx%d)\n", width, height,
           refreshRate, got.w, got.h, rate.c_str(), drawW, drawH);
}

} // namespace

namespace lumarack::detail {

SDL_Window* engineWindow()
{
    return window.handle;
}

bool glReady()
{
    return window.context != nullptr;
}

bool startVideo(std::string& problem)
{
    const char* why = platform::startVideo();
    if (why == nullptr) {
        window.videoStarted = true;
        return true;
    }
    // A display that is named was either not there or refused us (no
    // authorisation): telling the viewer to set DISPLAY would mislead.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0')
        problem = "No display is available: the X display " + terminal_text::quoteValue(display) +
                  " cannot be reached or does not let this program in (" + why +
                  "). Check that its X server is running and that this user may use it "
                  "(XAUTHORITY, xhost).";
    else
        problem = std::string("No display is available (") + why +
                  "). Run the program inside a graphical session, or set DISPLAY.";
    return false;
}

void stopVideo()
{
    if (!window.videoStarted)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window.videoStarted = false;
}

bool openWindow(const WindowRequest& request, std::string& problem)
{
    const bool driven = lumarack::drivenMode();
    int width = request.width;
    int height = request.height;
    if (width <= 0 || height <= 0) {
        lrkMsg("lrkInitEx(): %dx%d is not a window size; using 640x480\n", width, height);
        width = 640;
        height = 480;
    }

    // A box shown over a fullscreen show takes the focus; the show must stay
    // on the screen in its mode under it, not minimise and give the desktop
    // its resolution back.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    Uint32 flags = SDL_WINDOW_OPENGL | (driven ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (!driven && !request.fullscreen && request.alwaysOnTop)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    for (bool withAlpha : {true, false}) {
        setGlAttributes(withAlpha);
        window.handle = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (window.handle != nullptr)
            break;
    }
    if (window.handle == nullptr) {
        problem = std::string("The window could not be opened (") + SDL_GetError() + ")" +
                  platform::addressSpaceLimitNote() + ".";
        return false;
    }
    window.context = SDL_GL_CreateContext(window.handle);
    if (window.context == nullptr || SDL_GL_MakeCurrent(window.handle, window.context) != 0) {
        const std::string why = SDL_GetError();
        destroyWindow();
        // Under an address-space limit the driver's allocations are the
        // likely cause: say the limit, so the line names what ran short.
        problem = "No OpenGL context could be created (" + why + ")" + platform::addressSpaceLimitNote() + ".";
        return false;
    }

    // Hidden driven windows are read back, never shown: waiting on a refresh
    // would only slow tests and captures down.
    const bool vsync = request.vsync;
    if (SDL_GL_SetSwapInterval(vsync && !driven ? 1 : 0) != 0 && vsync && !driven)
        lrkMsg("lrkInitEx(): vsync could not be turned on (%s)\n", SDL_GetError());

    if (request.fullscreen && !driven)
        switchToFullscreen(width, height, request.refreshRate);

    window.aspectIndex = request.aspectIndex;
    updateViewport();
    platform::setDispatchHandler(onEvent);

    // Black everywhere, the letterbox bars included, before the first frame.
    glViewport(0, 0, window.viewport.x * 2 + window.viewport.width, window.viewport.y * 2 + window.viewport.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyViewport();
    lrkPerspective3D();
    glLoadIdentity();

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    lrkMsg("lrkInitEx(): %dx%d, %d bpp, %s%s, viewport %dx%d at (%d, %d) for %s aspect, OpenGL %s\n", width, height,
           request.bitsPerPixel, request.fullscreen && !driven ? "fullscreen" : "windowed",
           driven ? " (driven, hidden)" : "", window.viewport.width, window.viewport.height, window.viewport.x,
           window.viewport.y, aspectName(request.aspectIndex), version != nullptr ? version : "unknown");
    return true;
}

void closeWindow()
{
    if (window.handle != nullptr)
        platform::setDispatchHandler(nullptr);
    if (window.gammaChanged && window.handle != nullptr)
        SDL_SetWindowBrightness(window.handle, 1.0f);
    window.gammaChanged = false;
    destroyWindow();
    window.aspectIndex = -1;
    window.viewport = {};
}

} // namespace lumarack::detail

extern "C" void lrkSetWindowTitle(const char* title)
{
    if (window.handle != nullptr)
        SDL_SetWindowTitle(window.handle, title != nullptr ? title : "");
}

extern "C" void* lrkGetHWND()
{
    return window.handle;
}

extern "C" void* lrkGetHDC()
{
    return window.handle;
}

extern "C" void lrkResetViewport()
{
    applyViewport();
}

extern "C" void lrkSetViewportScale(int scale)
{
    viewportScale = scale > 0 ? scale : 1;
    applyViewport();
}

extern "C" void lrkPerspective2D(int width, int height)
{
    if (window.context == nullptr)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
}

// A 45-degree vertical field of view over the engine's viewport, near plane
// 0.1, far plane 1000.
extern "C" void lrkPerspective3D()
{
    if (window.context == nullptr)
        return;
    const double aspect = window.viewport.height > 0 ? double(window.viewport.width) / window.viewport.height : 1.0;
    const double nearPlane = 0.1;
    const double farPlane = 1000.0;
    const double top = nearPlane * std::tan(45.0 * M_PI / 360.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-top * aspect, top * aspect, -top, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
}

// Gamma as a brightness offset in hundredths: 0 is the display's normal
// response, 20 is 20 % brighter. The display's ramp is only touched once a
// non-zero value was asked for, so the usual lrkSetGamma(0) at the end of a
// run changes nothing on the screen.
extern "C" void lrkSetGamma(int gamma)
{
    if (window.handle == nullptr)
        return;
    if (gamma == 0 && !window.gammaChanged)
        return;
    const float brightness = std::clamp(1.0f + float(gamma) / 100.0f, 0.1f, 3.0f);
    if (SDL_SetWindowBrightness(window.handle, brightness) != 0) {
        if (!window.gammaFailureReported)
            lrkMsg("lrkSetGamma(): the display's gamma cannot be changed (%s)\n", SDL_GetError());
        window.gammaFailureReported = true;
        return;
    }
    window.gammaChanged = gamma != 0;
}
