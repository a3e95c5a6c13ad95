// gtk_message_box.h: the message box on GTK 3, for programs that link
// m3917_platform_gtk. The live show installs it first thing in main:
//   platform::setOnScreenBox(platform::showGtkMessageBox);
// after which platform::messageBox shows its boxes with it (see platform.h
// for the sink and the off-screen mode, which still come first).
#pragma once

#include "platform/platform.h"

namespace platform {

// A modal GTK message dialog with an OK button, kept above `owner` (the
// engine's SDL window, or null), taking the keyboard when it comes (with a
// window manager or without) and giving it back to the owner when it closes.
// Returns when it is dismissed, or closed because a termination signal came
// or the owner's window was asked to close (both left for the show to take).
// Starts GTK if the setup dialog has not. False when GTK has no display to
// show it on.
bool showGtkMessageBox(void* owner, const char* text, const char* caption, BoxIcon icon);

} // namespace platform
