// The mode list: filter, stable sort, grouping by resolution.
#include "setup/display_settings.h"

#include <algorithm>

// Asks for index 0, 1, 2 and so on until the enumerator returns false; an empty enumerator adds no
// modes.
DisplaySettings::DisplaySettings(const DisplayModeEnumerator& enumerate)
{
    for (int i = 0;; ++i) {
        DisplayMode mode;
        if (!enumerate || !enumerate(i, mode)) {
            break;
        }
        // The show renders to 32-bit targets and its layout needs at least VGA width.
        if (mode.bitsPerPixel == 32 && mode.width >= 640) {
            modes.push_back(mode);
        }
    }

    // Stable, so modes the system reports twice keep their order.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        // Refresh rate last keeps a resolution's modes adjacent, slowest first, as the grouping
        // below needs.
        if (a.width != b.width) {
            return a.width < b.width;
        }
        if (a.height != b.height) {
            return a.height < b.height;
        }
        return a.refreshRate < b.refreshRate;
    });

    // No kept mode is 0 wide, so the first one always opens a group.
    std::uint32_t previousWidth = 0;
    std::uint32_t previousHeight = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width != previousWidth || modes[i].height != previousHeight) {
            // Sorted modes 800x600 at 60, 800x600 at 75 and 1024x768 at 60 give starts 0 and 2.
            resolutionStarts.push_back(static_cast<std::int32_t>(i));
            previousWidth = modes[i].width;
            previousHeight = modes[i].height;
        }
    }
}

const DisplayMode* DisplaySettings::selectedMode() const
{
    // Counts resolutions, not modes; out of range selects nothing.
    if (selectedResolution < 0 || static_cast<std::size_t>(selectedResolution) >= resolutionStarts.size()) {
        return nullptr;
    }
    const std::int32_t position = resolutionStarts[static_cast<std::size_t>(selectedResolution)];
    if (position < 0 || static_cast<std::size_t>(position) >= modes.size()) {
        return nullptr;
    }
    // The group's first mode, so its lowest refresh rate; the pointer is into modes and dies if
    // that vector reallocates.
    return &modes[static_cast<std::size_t>(position)];
}

std::int32_t DisplaySettings::width() const
{
    if (!fullscreen && windowWidth > 0 && windowHeight > 0) {
        return windowWidth;
    }
    const DisplayMode* mode = selectedMode();
    return mode ? static_cast<std::int32_t>(mode->width) : kFallbackWidth;
}

std::int32_t DisplaySettings::height() const
{
    // The same test as in width(): with 1280 x 0 both skip the window size, never one alone.
    if (!fullscreen && windowWidth > 0 && windowHeight > 0) {
        return windowHeight;
    }
    const DisplayMode* mode = selectedMode();
    return mode ? static_cast<std::int32_t>(mode->height) : kFallbackHeight;
}
