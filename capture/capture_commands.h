// capture_commands.h: the five things m3917-capture does, each a whole run
// from start-up to shutdown: one frame to PNG, a range of frames to PNG files,
// the contact sheet of every scene state, a video with the song, and the
// flash check of a range.
//
// Called once by main.cpp with parsed options; each returns the process's
// exit status (0 done, 1 failed). They talk on standard error (console.h).
#pragma once

#include "capture/capture_options.h"

namespace capture {

int runFrame(const Options& options);
int runFrames(const Options& options);
int runSheet(const Options& options);
int runVideo(const Options& options);
// frames --stripe I/K: every K-th frame of the range from the I-th drawn and
// written to standard output (stripe_stream.h) for the `video --jobs` run
// that started this process.
int runStripe(const Options& options);
// The flash check of a range: renders it as `frames` does, writes no frames,
// prints the worst one-second windows and writes them to the report; 1 when
// a rule fails.
int runFlashes(const Options& options);

// SIGINT, SIGTERM or SIGHUP (platform/termination.h, set up by main.cpp):
// the running command stops after the frame in hand, ends its encoder,
// removes its unfinished output and answers 128 + the signal (130 for
// Ctrl-C, 143 for SIGTERM).

} // namespace capture
