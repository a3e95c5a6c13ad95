// capture_join.h: `m3917-capture join`: the parts of a range that
// `frames --chunk I/K` runs wrote (here or on other machines) made into one
// video, after checking that they are one capture.
//
// The parts' manifests must agree on the program, data, driver and every
// option that changes a pixel, and their part numbers must cover 1 to K once
// each with the frame counts of those parts (capture_split.h); each frame's
// PNG must still match its manifest digest. Only then are the frames, in
// order, handed to ffmpeg exactly as a one-process `video` run hands its own,
// with the song's samples for the whole range muxed once: the result is the
// same file a single process writes. The PNGs are decoded, never re-encoded
// on the way.
//
// main.cpp calls runJoin; --jobs (capture_jobs.cpp) calls joinParts on the
// parts its processes drew.
#pragma once

#include "tools/capture_options.h"

#include <string>
#include <vector>

namespace capture {

int runJoin(const Options& options);

// The video `output` (out, container, lossless, data) from the parts'
// directories or manifests; the process's exit status (0, 1, or 128 + a
// signal).
int joinParts(const std::vector<std::string>& parts, const Options& output);

// The manifest of a part given as its directory or its manifest.json: the
// directory holding its frames.
std::string partDirectory(const std::string& part);

} // namespace capture
