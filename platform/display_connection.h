// display_connection.h: what the process does when its X server goes away.
//
// Xlib calls one process-wide handler when a connection to the X server breaks
// (the server ended, was killed, or closed the connection); it must not
// return. Without ours, the one GTK installs ends the process with status 1
// and says nothing, and Xlib's own may not be reached at all. Ours writes one
// line naming the display to standard error, flushes buffered output (the
// engine's log file) and ends the process with status 1.
//
// prepareProcess installs it before any connection is opened (SDL keeps it);
// GTK puts its own in place when it starts, so whoever starts GTK calls this
// again right after (the setup dialog, the message box).
#pragma once

namespace platform {

void sayWhenDisplayIsLost();

} // namespace platform
