// gtk_message_box.h: the message box on GTK 3, for programs that link
// m3917_platform_gtk. The live show installs it first thing in main:
//   platform::setOnScreenBox(platform::showGtkMessageBox);
// after which platform::messageBox shows its boxes with it (see platform.h
// for the sink and the off-screen mode, which still come first).
#pragma once

#include "platform/platform.h"

namespace platform {

// A modal GTK message dialog with an OK button, kept above `owner` (the
// engine's SDL window, or null) and giving it the keyboard back when it
// closes; returns when it is dismissed. Starts GTK if the setup dialog has
// not. False when GTK has no display to show it on.
bool showGtkMessageBox(void* owner, const char* text, const char* caption, BoxIcon icon);

} // namespace platform
