// capture_split.h: a range cut into parts and put together again, as pure
// arithmetic and comparisons: which frames the I-th of K parts holds, how
// many of the driver's threads each of K processes gets, and whether a set of
// part manifests makes up one whole capture.
//
// No files, no GL. `frames --chunk` takes its frames from chunkSpan,
// `--jobs` (capture_jobs.cpp) its threads from threadsPerJob and its number
// of processes from jobsThatFit, and `join`
// (capture_join.cpp) refuses parts for which joinProblems finds anything.
#pragma once

#include "capture/capture_manifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// Frames [first, first + count) of a range of `total` frames.
struct ChunkSpan {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// The I-th (1 to K) of K parts: sizes differ by at most one frame, the parts
// in order cover the range once. index 0 or count 0: the whole range.
ChunkSpan chunkSpan(std::int64_t total, int index, int count);

// The software rasteriser's threads for each of `jobs` processes on a
// machine of `cores`: an equal share, at least 1.
int threadsPerJob(int cores, int jobs);

// What one drawing process is expected to hold at `width` x `height`: the
// driver, shaders and song (a few hundred MB) plus the rasteriser's targets,
// the read-back copies and the frames queued for writing, which grow with
// the pixels (1.1 to 1.3 GB measured at 3840x2160).
std::int64_t processBytesFor(int width, int height);

// What the video encoder (ffmpeg with libx264 and its look-ahead) holds at
// `width` x `height`: about 2.3 GB measured at 3840x2160.
std::int64_t encoderBytesFor(int width, int height);

// How many of `jobs` processes of `perProcess` bytes fit in `available`
// bytes: at most `jobs`, at least 1 (one process is what the command without
// --jobs would start anyway).
int jobsThatFit(int jobs, std::int64_t available, std::int64_t perProcess);

// MemAvailable in bytes from the text of /proc/meminfo; -1 when it is not
// there.
std::int64_t memAvailableBytes(const std::string& meminfo);

// A part as join is given it: what the user typed (for the messages) and the
// manifest found for it.
struct JoinPart {
    std::string name;
    Manifest manifest;
};

// Everything that keeps `parts` from being one capture of a range that holds
// `rangeFrames(options)` frames, each problem one line naming the part and
// what differs: a part that is not a chunk of `frames`, one whose program,
// data, driver or options differ from the first part's, a part number given
// twice or missing, a frame count that is not its part's share. Empty when
// they line up.
using RangeFrames = std::int64_t (*)(const Options&);
std::vector<std::string> joinProblems(const std::vector<JoinPart>& parts, RangeFrames rangeFrames);

// The parts ordered by their chunk number (call once joinProblems is empty).
std::vector<JoinPart> partsInOrder(std::vector<JoinPart> parts);

} // namespace capture
