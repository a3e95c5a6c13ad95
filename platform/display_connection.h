// display_connection.h: what the process does when its X server goes away.
//
// Xlib calls one process-wide handler when a connection to the X server breaks
// (the server ended, was killed, or closed the connection); it must not
// return. Without ours, the one GTK installs ends the process with status 1
// and says nothing, and Xlib's own may not be reached at all. Ours writes one
// line naming the display (escaped) to standard error and the log,
// flushes buffered output and ends the process with status 1.
//
// prepareProcess installs it before any connection is opened (SDL keeps it);
// GTK puts its own in place when it starts, so whoever starts GTK calls this
// again right after (the setup dialog, the message box).
#pragma once

namespace platform {

void sayWhenDisplayIsLost();

// Who else takes the line: the engine's log, which installs this when it is
// linked in so that m3917.log says why the run ended. It answers whether it
// said the line (on standard error too); when it did not, or none is set,
// the line goes to standard error. Called on the thread whose X call found
// the connection broken, never from a signal handler.
using DisplayLostNote = bool (*)(const char* line);
void setDisplayLostNote(DisplayLostNote note);

} // namespace platform
