// capture_commands.h: the four things m3917-capture does, each a whole run
// from start-up to shutdown: one frame to PNG, a range of frames to PNG files,
// the contact sheet of every scene state, and a video with the song.
//
// Called once by main.cpp with parsed options; each returns the process's
// exit status (0 done, 1 failed). They talk on standard error (console.h).
#pragma once

#include "tools/capture_options.h"

namespace capture {

int runFrame(const Options& options);
int runFrames(const Options& options);
int runSheet(const Options& options);
int runVideo(const Options& options);

// Ctrl-C or a termination request: the running command stops after the
// frame in hand, removes its unfinished output and answers 130.
void installInterruptHandlers();

} // namespace capture
