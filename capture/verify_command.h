// verify_command.h: `m3917-capture verify NAME.manifest.json`: checks that a
// capture is still what its manifest says by drawing some of its frames again
// with the manifest's options and comparing their SHA-256 digests.
//
// The frames are picked at random from the range (a seed from the clock
// unless --seed gives one; it is printed so a failure can be run again), in
// order, each reached by stepping the show from the range's start as the
// capture did, so a frame in the middle is drawn exactly; only the picked
// frames are drawn. Before drawing, the program version, the data's digest
// and the GL driver's strings are compared with the manifest's: frames made by
// another program, data or driver are not expected to match, and the field
// that differs is named.
//
// Called once by main.cpp. Exit status: 0 every frame matches, 1 a frame or
// the program, data or driver differs (or the show could not be run), 2 the
// manifest cannot be read or is not one.
#pragma once

#include "capture/capture_manifest.h"
#include "capture/capture_options.h"

#include <cstdint>
#include <vector>

namespace capture {

int runVerify(const Options& options);

// `count` distinct frame numbers from 0 to `frames` - 1 (all of them when
// `count` >= `frames`), ascending, the same for the same seed.
std::vector<std::int64_t> pickFrames(std::int64_t frames, int count, std::uint64_t seed);

// The manifest fields in which `recorded` and `current` (this program, data
// and driver) differ, each "field: recorded ... now ...".
std::vector<std::string> identityDifferences(const Manifest& recorded, const Manifest& current);

} // namespace capture
