// Display choices against the mode list: see setup_choices.h.
#include "setup/setup_choices.h"

#include "common/option_values.h"
#include "setup/display_settings.h"

#include <algorithm>
#include <cstddef>

namespace {

// The resolution's modes: [first, end) of `modes`.
void rateRange(const DisplaySettings& s, int resolution, std::size_t& first, std::size_t& end)
{
    // `resolution` must be a valid index into resolutionStarts: nothing here checks it, so callers
    // test for an empty list or a -1 from findResolution first.
    const std::size_t k = static_cast<std::size_t>(resolution);
    first = static_cast<std::size_t>(s.resolutionStarts[k]);
    // The last resolution has no following start, so its range runs to the end of the modes. With
    // starts {0, 3, 5} and 9 modes, resolution 1 is [3, 5) and resolution 2 is [5, 9).
    end = k + 1 < s.resolutionStarts.size() ? static_cast<std::size_t>(s.resolutionStarts[k + 1]) : s.modes.size();
}

// Looks only at the first mode of each resolution, as the modes of one size stand together. The
// result counts resolutions, not modes; -1 when the size is not listed.
int findResolution(const DisplaySettings& s, int width, int height)
{
    for (std::size_t k = 0; k < s.resolutionStarts.size(); ++k) {
        const DisplayMode& m = s.modes[static_cast<std::size_t>(s.resolutionStarts[k])];
        if (static_cast<int>(m.width) == width && static_cast<int>(m.height) == height) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// The entry of `rate` among the resolution's rates (the last of equal ones,
// as the highest is the last), -1 when it has none.
int findRate(const DisplaySettings& s, int resolution, int rate)
{
    std::size_t first = 0;
    std::size_t end = 0;
    rateRange(s, resolution, first, end);
    int found = -1;
    for (std::size_t i = first; i < end; ++i) {
        if (static_cast<int>(s.modes[i].refreshRate) == rate) {
            // Counted from the resolution's first mode, as the dialog's refresh list counts its
            // entries. The loop goes on after a match, so with rates 60, 75, 75 a request for 75
            // gives 2.
            found = static_cast<int>(i - first);
        }
    }
    return found;
}

// Text for checkChoices' message, such as "800x600, 1024x768", in list order.
std::string listedResolutions(const DisplaySettings& s)
{
    std::string text;
    for (std::size_t k = 0; k < s.resolutionStarts.size(); ++k) {
        const DisplayMode& m = s.modes[static_cast<std::size_t>(s.resolutionStarts[k])];
        text += (k ? ", " : "") + std::to_string(m.width) + "x" + std::to_string(m.height);
    }
    return text;
}

// The same for one resolution's rates, without the unit, which checkChoices adds once at the end.
// A rate listed twice is named twice.
std::string listedRates(const DisplaySettings& s, int resolution)
{
    std::size_t first = 0;
    std::size_t end = 0;
    rateRange(s, resolution, first, end);
    std::string text;
    for (std::size_t i = first; i < end; ++i) {
        text += (i > first ? ", " : "") + std::to_string(s.modes[i].refreshRate);
    }
    return text;
}

} // namespace

// Each test asks whether the optional holds a value, not what the value is, so an explicit false
// in `over` still replaces a true in `base`.
SetupChoices overlayChoices(const SetupChoices& base, const SetupChoices& over)
{
    SetupChoices out = base;
    // Taken only as a pair: a width without a height in `over` is passed over, so the result
    // cannot mix one source's width with the other's height.
    if (over.width && over.height) {
        out.width = over.width;
        out.height = over.height;
    }
    if (over.refreshRate)
        out.refreshRate = over.refreshRate;
    if (over.aspectIndex)
        out.aspectIndex = over.aspectIndex;
    if (over.fullscreen)
        out.fullscreen = over.fullscreen;
    if (over.alwaysOnTop)
        out.alwaysOnTop = over.alwaysOnTop;
    if (over.lowRes)
        out.lowRes = over.lowRes;
    if (over.reducedFlashing)
        out.reducedFlashing = over.reducedFlashing;
    if (over.supersample)
        out.supersample = over.supersample;
    return out;
}

SetupChoices choicesOf(const DisplaySettings& s)
{
    SetupChoices c;
    // Without modes the size and rate stay unset, so the fallback window is not remembered as if
    // it had been picked.
    if (!s.modes.empty()) {
        // The mode's size, not a windowed show's fitted one: that is the
        // choice, the fit depends on the desktop of the day.
        const int k = s.selectedResolution;
        if (k >= 0 && static_cast<std::size_t>(k) < s.resolutionStarts.size()) {
            const DisplayMode& m = s.modes[static_cast<std::size_t>(s.resolutionStarts[static_cast<std::size_t>(k)])];
            c.width = static_cast<int>(m.width);
            c.height = static_cast<int>(m.height);
            c.refreshRate = s.refreshRate;
        }
    }
    // An aspect that only followed the size is not a choice: kept, it would
    // hold on to the shape of today's resolution on a display of another.
    if (s.aspectChosen)
        c.aspectIndex = s.aspectRatioIndex;
    c.fullscreen = s.fullscreen;
    c.alwaysOnTop = s.alwaysOnTop;
    c.lowRes = s.lowResRenderTargets;
    c.reducedFlashing = s.reducedFlashing;
    // Remembered only when asked for: no line for the default.
    if (s.supersample > 1)
        c.supersample = s.supersample;
    return c;
}

// Settles things in the order they depend on each other: first what needs no mode list, then the
// resolution, then the rate among that resolution's rates and the aspect from its size. `s` is
// only read; applyPlan or the dialog stores the result.
SetupPlan planSetup(const DisplaySettings& s, const SetupChoices& choices)
{
    SetupPlan plan;
    plan.fullscreen = choices.fullscreen.value_or(true);
    plan.alwaysOnTop = choices.alwaysOnTop.value_or(true);
    plan.lowRes = choices.lowRes.value_or(false);
    plan.reducedFlashing = choices.reducedFlashing.value_or(false);
    // A value outside 1 to 4 is dropped, not clamped, and the plan keeps its default of 1.
    if (choices.supersample && *choices.supersample >= 1 && *choices.supersample <= 4)
        plan.supersample = *choices.supersample;
    // An index out of range counts as no choice, so the aspect is derived from the size below and
    // aspectChosen stays false.
    if (choices.aspectIndex && *choices.aspectIndex >= 0 && *choices.aspectIndex < options::kAspectCount) {
        plan.aspectIndex = *choices.aspectIndex;
        plan.aspectChosen = true;
    }
    // Must return before rateRange, which would index the empty list. The plan keeps resolution 0
    // and refreshEntry -1.
    if (s.resolutionStarts.empty()) {
        if (!plan.aspectChosen) {
            plan.aspectIndex =
                options::nearestAspectIndex(DisplaySettings::kFallbackWidth, DisplaySettings::kFallbackHeight);
        }
        return plan;
    }

    int resolution = -1;
    if (choices.width && choices.height) {
        resolution = findResolution(s, *choices.width, *choices.height);
    }
    if (resolution < 0) {
        // Reached both when no size was asked for and when the one asked for is not listed.
        resolution = findResolution(s, 1024, 768);
    }
    plan.resolution = resolution < 0 ? 0 : resolution;

    std::size_t first = 0;
    std::size_t end = 0;
    rateRange(s, plan.resolution, first, end);
    // Rates stand in rising order, so the last entry is the highest: four modes give entry 3. A
    // requested rate that this resolution lacks leaves it so.
    plan.refreshEntry = static_cast<int>(end - first) - 1; // the highest
    if (choices.refreshRate) {
        const int entry = findRate(s, plan.resolution, *choices.refreshRate);
        if (entry >= 0) {
            plan.refreshEntry = entry;
        }
    }
    if (!plan.aspectChosen) {
        const DisplayMode& m = s.modes[first];
        plan.aspectIndex = options::nearestAspectIndex(static_cast<int>(m.width), static_cast<int>(m.height));
    }
    return plan;
}

// The plan must have been made from the same mode list, as its resolution is used as an index
// unchecked.
void applyPlan(DisplaySettings& s, const SetupPlan& plan)
{
    s.aspectRatioIndex = plan.aspectIndex;
    s.aspectChosen = plan.aspectChosen;
    s.fullscreen = plan.fullscreen;
    s.alwaysOnTop = plan.alwaysOnTop;
    s.lowResRenderTargets = plan.lowRes;
    s.reducedFlashing = plan.reducedFlashing;
    s.supersample = plan.supersample;
    if (s.resolutionStarts.empty()) {
        s.selectedResolution = 0;
        s.refreshRate = DisplaySettings::kFallbackRefreshRate;
        // Overrides the plan's value stored above, so it has to come after it: there is no mode to
        // switch the display to.
        s.fullscreen = false;
    } else {
        s.selectedResolution = plan.resolution;
        std::size_t first = 0;
        std::size_t end = 0;
        rateRange(s, plan.resolution, first, end);
        std::size_t position = first;
        // An entry of -1 or past the resolution's last rate leaves `position` on its first mode,
        // so a rate of another resolution is not taken.
        if (plan.refreshEntry >= 0 && first + static_cast<std::size_t>(plan.refreshEntry) < end) {
            position = first + static_cast<std::size_t>(plan.refreshEntry);
        }
        s.refreshRate = static_cast<std::int32_t>(s.modes[position].refreshRate);
    }
    s.startRequested = true;
}

std::string checkChoices(const DisplaySettings& s, const SetupChoices& choices)
{
    const bool sized = choices.width && choices.height;
    // Only a size or a rate can be refused. Half a size counts as none, and with neither the
    // answer is empty even on a display without modes.
    if (!sized && !choices.refreshRate) {
        return "";
    }
    if (s.resolutionStarts.empty()) {
        return "the display lists no mode of 32 bits and at least 640 pixels wide to choose from";
    }
    int resolution = -1;
    if (sized) {
        resolution = findResolution(s, *choices.width, *choices.height);
        if (resolution < 0) {
            return "the display has no " + std::to_string(*choices.width) + "x" + std::to_string(*choices.height) +
                   " mode; it has " + listedResolutions(s);
        }
    } else {
        // A rate given without a size is checked at the default resolution, 1024 x 768 or the
        // first listed; a remembered size plays no part because the choices passed are empty.
        resolution = planSetup(s, SetupChoices{}).resolution;
    }
    if (choices.refreshRate && findRate(s, resolution, *choices.refreshRate) < 0) {
        const DisplayMode& m =
            s.modes[static_cast<std::size_t>(s.resolutionStarts[static_cast<std::size_t>(resolution)])];
        return "the display has no " + std::to_string(*choices.refreshRate) + " Hz at " + std::to_string(m.width) +
               "x" + std::to_string(m.height) + "; it has " + listedRates(s, resolution) + " Hz";
    }
    return "";
}

void fitWindowInside(int& width, int& height, int areaWidth, int areaHeight, int frameWidth, int frameHeight)
{
    // The frame takes its share of the area first; a negative frame size counts as 0.
    const int roomWidth = areaWidth - std::max(frameWidth, 0);
    const int roomHeight = areaHeight - std::max(frameHeight, 0);
    // An unknown area, a frame that leaves no room or an empty window leaves both sizes as they
    // came, and keeps the divisions below from dividing by zero.
    if (areaWidth <= 0 || areaHeight <= 0 || roomWidth <= 0 || roomHeight <= 0 || width <= 0 || height <= 0) {
        return;
    }
    if (width <= roomWidth && height <= roomHeight) {
        return;
    }
    // Integer arithmetic: the side that limits is filled exactly.
    const long long w = width;
    const long long h = height;
    // Compares roomWidth / w with roomHeight / h by cross-multiplying, so nothing is rounded. For
    // 1920x1080 in an area of 1920x1040 with a 20x40 frame, the room is 1900x1000; 2052000 >
    // 1920000, so the height limits and the result is 1777x1000. The division rounds down, which
    // keeps the other side within its room.
    if (roomWidth * h <= roomHeight * w) {
        height = static_cast<int>(h * roomWidth / w);
        width = roomWidth;
    } else {
        width = static_cast<int>(w * roomHeight / h);
        height = roomHeight;
    }
}
