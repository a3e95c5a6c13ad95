// capture_jobs.h: --jobs K for `frames` and `video`: the range cut into K
// equal parts (capture_split.h), each drawn by a `frames --chunk I/K` run of
// this same program side by side, each with an equal share of the software
// rasteriser's threads (LP_NUM_THREADS: the processors this process may use,
// or the LP_NUM_THREADS it was given, divided by K), then put together: for
// `frames` the files moved into the directory with one manifest for the
// whole range. For `video` the parts are `frames --stripe I/K` runs instead:
// part I draws every K-th frame from the I-th and writes it raw into a pipe
// (stripe_stream.h), and this process reads the pipes in turn, frame n from
// part n mod K + 1, and hands each frame to the one encoder: no frame goes
// through a file, and a part that runs ahead waits on its full pipe. (With
// --reduced-flashing, whose limiter looks back over the frames drawn, a
// stripe would draw nearly every frame: there the parts draw stretches as
// PNG files that are joined and encoded once, capture_join.h.) Either way
// the output is the one a single process writes, byte for byte: the frames
// are drawn at the same times from the same steps, and the video encoder is
// handed the same pixels and sound.
//
// K is lowered to what the free memory holds (MemAvailable), with a line
// saying so. The parts' logs (and files) are kept in a hidden directory
// beside the output (inside it for `frames`), removed afterwards whatever
// happens. One progress line counts
// the frames of all the processes; a process that fails stops the others and
// its own messages are shown. Ctrl-C or SIGTERM stops them all.
//
// Called by main.cpp instead of runFrames or runVideo when --jobs is above 1.
#pragma once

#include "capture/capture_options.h"

namespace capture {

int runJobs(const Options& options);

// The processors this process may run on (its affinity mask), at least 1.
int usableCores();

} // namespace capture
