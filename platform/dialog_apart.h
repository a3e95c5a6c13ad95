// dialog_apart.h: runs a dialog in a short-lived child process, so that what
// the dialog and its toolkit take (GTK, its theme, fonts, the dialog's
// pictures, the X connection's buffers) is given back whole when it closes,
// instead of staying in the show's memory for the whole show.
//
// The child is forked from the caller just before the dialog opens, on the
// main thread. It must not touch what the caller already started (SDL, the
// engine): GTK opens its own connection to the X server. It runs `work`,
// writes the answer to a pipe and ends without the caller's exit handlers. It
// ends with the caller too, whatever way that one ends (a termination signal
// in the dialog ends both at once).
//
// Called by host/main.cpp for the setup dialog. Message boxes during the show
// still start GTK in the show itself, only when one is shown.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class ApartOutcome {
    Answered,   // the child finished well and wrote `answer`
    Ended,      // the child ended without an answer; `status` is its exit status
    NotStarted, // no child could be made (no pipe, no process): run `work` here
};

ApartOutcome runApart(const std::function<std::string()>& work, std::string& answer, int& status);

} // namespace platform
