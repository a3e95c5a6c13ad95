// The setup dialog's control table and handler, and DisplaySettings::runDialog.
#include "setup/setup_dialog.h"

#include "common/option_values.h"
#include "engine/lumarack.h"
#include "setup/branding.h"
#include "setup/display_settings.h"

#include <cstddef>
#include <cstdio>

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::kNoControlId;

// Template order is creation order; the focus starts on Play, and Tab goes
// through the controls in the order they stand (platform::tabOrder).
constexpr ControlTemplate kControls[] = {
    {kPlayButton, ControlKind::PushButton, "Play", 5, 139, 149, 14, true, 0},
    {kQuitButton, ControlKind::PushButton, "Quit", 159, 139, 52, 14, true, 0},
    {kResolutionList, ControlKind::DropDownList, nullptr, 12, 78, 65, 65, true, 0},
    {kAspectRatioList, ControlKind::DropDownList, nullptr, 157, 78, 48, 65, true, 0},
    {kFullscreenCheck, ControlKind::CheckBox, "Fullscreen", 12, 106, 47, 9, true, 0},
    {kAlwaysOnTopCheck, ControlKind::CheckBox, "Always on top", 60, 106, 62, 9, true, 0},
    {kNoControlId, ControlKind::GroupBox, "Hz", 90, 65, 55, 32, false, 0},
    {kNoControlId, ControlKind::GroupBox, nullptr, 5, 98, 206, 37, false, 0},
    {kBannerPicture, ControlKind::Picture, nullptr, 1, 1, 213, 64, false, kBannerBitmapId},
    {kNoControlId, ControlKind::GroupBox, "Aspect ratio", 151, 65, 59, 32, false, 0},
    {kNoControlId, ControlKind::GroupBox, "Resolution", 6, 65, 78, 32, false, 0},
    {kRefreshList, ControlKind::DropDownList, nullptr, 96, 78, 43, 65, true, 0},
    {kLowResCheck, ControlKind::CheckBox, "Low Res. rendertargets", 122, 106, 86, 9, true, 0},
    {kReducedFlashingCheck, ControlKind::CheckBox, "Reduce flashing", 12, 120, 62, 9, true, 0},
    {kFlashingWarning, ControlKind::Label, "Flashing lights: this makes them gentler.", 76, 120, 132, 9, false, 0},
};

const char* const kAspectRatios[] = {"4:3", "16:10", "16:9"};

DisplaySettings* settingsOf(platform::DialogWindow& dialog)
{
    return static_cast<DisplaySettings*>(dialog.userData());
}

// Adds a "%d hz" entry for every mode of the given size, in list order, and
// selects the last one added, the highest rate. Nothing is selected when no
// mode has that size.
void fillRefreshList(platform::DialogWindow& dialog, const DisplaySettings& s, std::int32_t width, std::int32_t height)
{
    int last = -1;
    for (const DisplayMode& mode : s.modes) {
        if (static_cast<std::int32_t>(mode.width) != width || static_cast<std::int32_t>(mode.height) != height) {
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%d hz", static_cast<int>(mode.refreshRate));
        last = dialog.addString(kRefreshList, text);
    }
    if (last >= 0) {
        dialog.setCurSel(kRefreshList, last);
    }
}

void selectAspect(platform::DialogWindow& dialog, DisplaySettings& s, int index)
{
    dialog.setCurSel(kAspectRatioList, index);
    s.aspectRatioIndex = index;
}

// The aspect ratio nearest the selected resolution, unless one was chosen.
void followResolutionWithAspect(platform::DialogWindow& dialog, DisplaySettings& s)
{
    if (!s.aspectChosen) {
        selectAspect(dialog, s, options::nearestAspectIndex(s.width(), s.height()));
    }
}

void onInit(platform::DialogWindow& dialog, DisplaySettings& s)
{
    // Win32 needs its common controls registered here; GTK's are always there.

    platform::Rect desktop;
    if (dialog.desktopRect(desktop)) {
        const platform::Rect own = dialog.windowRect();
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        dialog.moveTopmost(desktop.right / 2 - width / 2, desktop.bottom / 2 - height / 2);
    }

    // The last choices (or the command line's), where the display still has
    // them; otherwise 1024 x 768 or the first resolution, at its highest rate.
    const SetupPlan plan = planSetup(s, s.initialChoices);

    for (const char* ratio : kAspectRatios) {
        dialog.addString(kAspectRatioList, ratio);
    }
    selectAspect(dialog, s, plan.aspectIndex);
    s.aspectChosen = plan.aspectChosen;

    for (std::size_t k = 0; k < s.resolutionStarts.size(); ++k) {
        const DisplayMode& mode = s.modes[static_cast<std::size_t>(s.resolutionStarts[k])];
        char text[48];
        std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(mode.width), static_cast<int>(mode.height));
        dialog.addString(kResolutionList, text);
    }
    s.selectedResolution = plan.resolution;
    if (!s.resolutionStarts.empty()) {
        dialog.setCurSel(kResolutionList, plan.resolution);
        // The selected resolution's rates, so the list is never empty while
        // a resolution is selected.
        fillRefreshList(dialog, s, s.width(), s.height());
        dialog.setCurSel(kRefreshList, plan.refreshEntry);
    }

    dialog.showAndActivate();
    const branding::Image icon = branding::icon32();
    dialog.setLargeIcon(icon.pixels, icon.width, icon.height);

    dialog.setCheck(kFullscreenCheck, plan.fullscreen);
    dialog.setCheck(kAlwaysOnTopCheck, plan.alwaysOnTop);
    dialog.setCheck(kLowResCheck, plan.lowRes);
    dialog.setCheck(kReducedFlashingCheck, plan.reducedFlashing);
    dialog.enableControl(kAlwaysOnTopCheck, !dialog.isChecked(kFullscreenCheck));
}

void onResolutionPicked(platform::DialogWindow& dialog, DisplaySettings& s)
{
    const int picked = dialog.curSel(kResolutionList);
    if (picked < 0 || static_cast<std::size_t>(picked) >= s.resolutionStarts.size()) {
        return; // a drop-down list always has a selection once it changed
    }
    s.selectedResolution = picked;
    dialog.resetContent(kRefreshList);
    fillRefreshList(dialog, s, s.width(), s.height());
    followResolutionWithAspect(dialog, s);
}

// A windowed show as large as chosen would reach past the desktop once the
// window manager adds its title bar: it is shrunk, keeping its shape.
void fitWindowToDesktop(platform::DialogWindow& dialog, DisplaySettings& s)
{
    s.windowWidth = 0;
    s.windowHeight = 0;
    platform::Rect area;
    if (s.fullscreen || !dialog.workArea(area)) {
        return;
    }
    // The engine centres the show's window on the screen by its client area;
    // a window manager then puts the whole frame where the client was asked
    // to be (or the frame around the client). Either way the window stays
    // on the screen when the space left over on each side holds the frame's
    // two margins of that axis together.
    const platform::Rect frame = dialog.frameMargins();
    int width = s.width();
    int height = s.height();
    fitWindowInside(width, height, area.right - area.left, area.bottom - area.top, 2 * (frame.left + frame.right),
                    2 * (frame.top + frame.bottom));
    if (width == s.width() && height == s.height()) {
        return;
    }
    lrkMsg("setupDialogProc(): a %d x %d window does not fit the desktop's %d x %d with its frame; "
           "playing in %d x %d\n",
           s.width(), s.height(), area.right - area.left, area.bottom - area.top, width, height);
    s.windowWidth = width;
    s.windowHeight = height;
}

void onPlay(platform::DialogWindow& dialog, DisplaySettings& s)
{
    const std::size_t resolutions = s.resolutionStarts.size();
    const int resolution = dialog.curSel(kResolutionList);
    const int refreshEntry = dialog.curSel(kRefreshList);
    const int aspect = dialog.curSel(kAspectRatioList);
    if (resolution >= 0 && static_cast<std::size_t>(resolution) < resolutions) {
        s.selectedResolution = resolution;
    } else if (s.selectedResolution < 0 || static_cast<std::size_t>(s.selectedResolution) >= resolutions) {
        s.selectedResolution = 0;
    }
    s.aspectRatioIndex = aspect >= 0 ? aspect : 0;

    s.fullscreen = dialog.isChecked(kFullscreenCheck);
    s.alwaysOnTop = dialog.isChecked(kAlwaysOnTopCheck); // also while disabled
    s.lowResRenderTargets = dialog.isChecked(kLowResCheck);
    s.reducedFlashing = dialog.isChecked(kReducedFlashingCheck);
    // No control of its own: the command line's or the file's choice stands.
    s.supersample = planSetup(s, s.initialChoices).supersample;

    if (resolutions == 0) {
        // Nothing to switch the display to: width() and height() name the
        // fallback size, and the show plays in a window of it.
        s.refreshRate = DisplaySettings::kFallbackRefreshRate;
        s.fullscreen = false;
        lrkMsg("setupDialogProc(): no display mode of 32 bits and at least 640 pixels wide, "
               "playing in a window of %d x %d at %d Hz\n",
               DisplaySettings::kFallbackWidth, DisplaySettings::kFallbackHeight,
               DisplaySettings::kFallbackRefreshRate);
    } else {
        // The refresh list holds the selected resolution's modes in list
        // order, so its entry number counts from that resolution's first mode.
        const std::size_t k = static_cast<std::size_t>(s.selectedResolution);
        const std::size_t first = static_cast<std::size_t>(s.resolutionStarts[k]);
        const std::size_t end =
            k + 1 < resolutions ? static_cast<std::size_t>(s.resolutionStarts[k + 1]) : s.modes.size();
        std::size_t position = first; // no rate picked: the lowest
        if (refreshEntry >= 0 && first + static_cast<std::size_t>(refreshEntry) < end) {
            position = first + static_cast<std::size_t>(refreshEntry);
        }
        s.refreshRate = static_cast<std::int32_t>(s.modes[position].refreshRate);
    }

    fitWindowToDesktop(dialog, s);
    s.startRequested = true;
    dialog.endDialog(0);
}

void onCommand(platform::DialogWindow& dialog, DisplaySettings& s, std::uintptr_t wParam)
{
    switch (platform::commandId(wParam)) {
    case kFullscreenCheck:
        // A fullscreen show is on top anyway; the box's mark is kept for later.
        dialog.enableControl(kAlwaysOnTopCheck, !dialog.isChecked(kFullscreenCheck));
        break;
    case kResolutionList:
        if (platform::commandNotification(wParam) == platform::kComboSelChange) {
            onResolutionPicked(dialog, s);
        }
        break;
    case kPlayButton: onPlay(dialog, s); break;
    case kQuitButton:
        s.startRequested = false;
        dialog.sendMessage(platform::kDialogClose, 0, 0);
        break;
    case kAspectRatioList:
        // The viewer's own choice: picking a resolution no longer changes it.
        if (platform::commandNotification(wParam) == platform::kComboSelChange) {
            s.aspectChosen = true;
        }
        break;
    default: break; // the other boxes change nothing here
    }
}

} // namespace

const platform::DialogTemplate& setupDialogTemplate()
{
    static const branding::Image banner = branding::banner();
    static const platform::DialogBitmap bitmaps[] = {
        {kBannerBitmapId, banner.pixels, banner.width, banner.height},
    };
    static const platform::DialogTemplate dialogTemplate = {
        "Quillbar - M3917", "MS Sans Serif", 8, 216, 156, kControls, std::size(kControls), bitmaps, std::size(bitmaps),
    };
    return dialogTemplate;
}

std::intptr_t setupDialogProc(platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam)
{
    if (message == platform::kDialogInit) {
        dialog.setUserData(reinterpret_cast<void*>(lParam));
    }
    DisplaySettings* settings = settingsOf(dialog);
    switch (message) {
    case platform::kDialogInit:
        if (settings) {
            onInit(dialog, *settings);
        }
        break;
    case platform::kDialogCommand:
        if (settings) {
            onCommand(dialog, *settings, wParam);
        }
        break;
    case platform::kDialogClose:
        // startRequested stays as it is: false unless Play came first.
        dialog.endDialog(0);
        break;
    case platform::kDialogDestroy: dialog.sendMessage(platform::kDialogClose, 0, 0); break;
    default: break;
    }
    return 0;
}

bool DisplaySettings::runDialog()
{
    const std::intptr_t result =
        platform::runModalDialog(setupDialogTemplate(), setupDialogProc, reinterpret_cast<std::intptr_t>(this));
    if (result < 0) {
        startRequested = false;
        lrkMsg("DisplaySettings::runDialog(): the setup dialog could not be opened "
               "(no display to show it on)\n");
        return false;
    }
    return true;
}
