// setup_dialog_apart.h: the setup dialog in a child process of its own
// (platform/dialog_apart.h), so that GTK, its theme and fonts and the
// dialog's pictures are not kept in the show's memory for the whole show
// (about 20 MB at 1920 x 1080). The child hands back what the dialog
// changed in the settings; the show process itself never starts GTK for it.
//
// Called by host/main.cpp, and by the start-up benchmark (bench/host) to
// start as the program does, once the display's modes are in `settings`.
#pragma once

class DisplaySettings;

// As DisplaySettings::runDialog: true when the dialog was shown (then read
// startRequested), false when it could not be opened. `endedStatus` is set
// (non-zero) when the dialog's process ended without an answer, having said
// why (the display was lost): the program then ends with that status. When
// no process can be started the dialog runs in this one, as a last resort.
bool runSetupDialogApart(DisplaySettings& settings, int& endedStatus);
