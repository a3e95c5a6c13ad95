// setup_dialog.h: the setup dialog shown before the show: its control table
// (template order = creation order; Tab follows
// the controls' places) and its message handler. The handler is pure
// logic against platform::DialogWindow, so tests drive it with a recorded
// control state; DisplaySettings::runDialog runs it on the real toolkit.
//
// The handler keeps the DisplaySettings it fills in the dialog's user data
// (the kDialogInit parameter). It reports every message as not handled (0).
#pragma once

#include "platform/dialog.h"

#include <cstdint>

// Control ids of the setup dialog.
enum SetupControl : int {
    kPlayButton = 1,
    kQuitButton = 2,
    kFullscreenCheck = 1005,
    kAlwaysOnTopCheck = 1007,
    kLowResCheck = 1008,
    kReducedFlashingCheck = 1009,
    kFlashingWarning = 1010,
    kAspectRatioList = 1022,
    kResolutionList = 1023,
    kRefreshList = 1024,
    kBannerPicture = 103,
};

constexpr int kBannerBitmapId = 103;

// The dialog: caption, font, size and the fifteen controls, with the banner.
const platform::DialogTemplate& setupDialogTemplate();

std::intptr_t setupDialogProc(platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);
