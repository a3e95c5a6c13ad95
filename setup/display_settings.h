// display_settings.h: the viewer's display choices and the list of display
// modes they are made from. On construction the primary display's modes are
// enumerated, only 32-bit modes at least 640 pixels wide are kept, sorted
// (width, height, refresh rate; stable) and grouped by resolution. The setup
// dialog (runDialog, setup_dialog.h) shows the groups and stores the choices.
//
// Who reads it: the host after the dialog (mode, flags, startRequested), the
// render targets and the effect every frame (width(), height(),
// lowResRenderTargets). After Play nothing here changes.
//
// There is one process-wide instance, reached through displaySettings(). The
// host makes it (its first call enumerates the display); tests and the capture
// tool may install their own with installDisplaySettings() first.
//
// Units: pixels, bits per pixel, Hz. Single thread; no locking.
#pragma once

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
    // index that points at none) the fallback window's size.
    std::int32_t width() const;
    std::int32_t height() const;

    // Shows the setup dialog modally and returns when it has closed; then
    // read startRequested. Returns at once, startRequested false, when the
    // dialog cannot be opened (no display).
    void runDialog();

    // The usable modes, sorted; for each distinct resolution, the position of
    // its first mode in `modes` (strictly increasing, the first is 0).
    std::vector<DisplayMode> modes;
    std::vector<std::int32_t> resolutionStarts;

    // Plain fields, written by the dialog (Play stores all but the first).
    std::int32_t selectedResolution = 0;   // index into resolutionStarts
    std::int32_t refreshRate = 0;          // Hz
    std::int32_t bitsPerPixel = 32;        // never changes
    bool fullscreen = false;
    bool alwaysOnTop = false;
    bool lowResRenderTargets = false;
    std::int32_t aspectRatioIndex = 0;     // 0 "4:3", 1 "16:10", 2 "16:9"
    bool startRequested = false;           // true once Play was pressed

private:
    const DisplayMode* selectedMode() const;
};

// The process-wide settings. The first call without an installed instance
// creates one from the system's enumeration; it lives until the process ends.
DisplaySettings& displaySettings();
// Makes `settings` the process-wide instance (borrowed; it must outlive every
// reader). For tests and the offline renderer, before anything reads it.
void installDisplaySettings(DisplaySettings* settings);
