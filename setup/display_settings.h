// display_settings.h: the viewer's display choices and the list of display
// modes they are made from. On construction the primary display's modes are
// enumerated, only 32-bit modes at least 640 pixels wide are kept, sorted
// (width, height, refresh rate; stable) and grouped by resolution. The setup
// dialog (runDialog, setup_dialog.h) shows the groups and stores the choices.
//
// Who reads it: the host after the dialog (mode, flags, startRequested), the
// render targets and the effect every frame (width(), height(),
// lowResRenderTargets, reducedFlashing). After Play nothing here changes.
//
// There is one process-wide instance, reached through displaySettings(). The
// host makes it (its first call enumerates the display); tests and the capture
// tool may install their own with installDisplaySettings() first.
//
// Units: pixels, bits per pixel, Hz. Single thread; no locking.
#pragma once

#include "setup/setup_choices.h"

#include <cstdint>
#include <functional>
#include <vector>

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t refreshRate = 0;
};

// Mode number `index` of the primary display, in the system's order; false
// past the last one. The system's enumeration is the default; tests script one.
using DisplayModeEnumerator = std::function<bool(int index, DisplayMode& out)>;

class DisplaySettings {
public:
    // What the show opens when there is no usable mode to choose from: a
    // window of this size and rate.
    static constexpr int kFallbackWidth = 1024;
    static constexpr int kFallbackHeight = 768;
    static constexpr int kFallbackRefreshRate = 60;

    // Enumerates the primary display (platform::enumDisplaySettings).
    DisplaySettings();
    explicit DisplaySettings(const DisplayModeEnumerator& enumerate);

    // The selected resolution's size in pixels. With no usable mode (or an
    // index that points at none) the fallback window's size. A windowed show
    // given its own size (windowWidth, windowHeight) has that size.
    std::int32_t width() const;
    std::int32_t height() const;

    // Shows the setup dialog modally and returns when it has closed; then
    // read startRequested. Returns false at once, startRequested false, when
    // the dialog cannot be opened (no display). Defined with the dialog, in
    // m3917_setup (the one library here that links GTK).
    bool runDialog();

    // The usable modes, sorted; for each distinct resolution, the position of
    // its first mode in `modes` (strictly increasing, the first is 0).
    std::vector<DisplayMode> modes;
    std::vector<std::int32_t> resolutionStarts;

    // Plain fields, written by the dialog (Play stores all but the first).
    std::int32_t selectedResolution = 0; // index into resolutionStarts
    std::int32_t refreshRate = 0;        // Hz
    std::int32_t bitsPerPixel = 32;      // never changes
    bool fullscreen = false;
    bool alwaysOnTop = false;
    bool lowResRenderTargets = false;
    std::int32_t supersample = 1;      // the frame drawn at N x the size and reduced (render/supersample.h), 1 to 4
    bool reducedFlashing = false;      // large areas brighten slowly (render/luminance_limiter.h)
    std::int32_t aspectRatioIndex = 0; // 0 "4:3", 1 "16:10", 2 "16:9"
    bool startRequested = false;       // true once Play was pressed

    // What the dialog opens with (the settings file's and the command line's
    // choices); empty: the defaults.
    SetupChoices initialChoices;
    // The dialog's own: true once an aspect ratio was chosen (by the viewer
    // or the initial choices), so picking a resolution no longer sets it.
    bool aspectChosen = false;
    // A windowed show shrunk to fit the desktop with its frame: its size in
    // pixels; 0: the selected resolution's.
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;

private:
    const DisplayMode* selectedMode() const;
};

// The process-wide settings. The first call without an installed instance
// creates one from the system's enumeration; it lives until the process ends.
DisplaySettings& displaySettings();
// Makes `settings` the process-wide instance (borrowed; it must outlive every
// reader). For tests and the offline renderer, before anything reads it.
void installDisplaySettings(DisplaySettings* settings);
