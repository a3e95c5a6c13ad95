// capture_jobs.h: --jobs K for `frames` and `video`: the range cut into K
// equal parts (capture_split.h), each drawn by a `frames --chunk I/K` run of
// this same program side by side, each with an equal share of the software
// rasteriser's threads (LP_NUM_THREADS: the processors this process may use,
// or the LP_NUM_THREADS it was given, divided by K), then put together: for
// `frames` the files moved into the directory with one manifest for the
// whole range, for `video` the parts joined and encoded once
// (capture_join.h). Either way the output is the one a single process
// writes, byte for byte: the frames are drawn at the same times from the
// same steps, and the video encoder is handed the same pixels and sound.
//
// The parts are drawn in a hidden directory beside the output (inside it for
// `frames`), removed afterwards whatever happens. One progress line counts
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
