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
// main.cpp calls runJoin. `video --jobs` (capture_jobs.cpp) uses
// JoinedVideo to encode its parts' frames while they are still being drawn,
// and checks the parts' manifests once they are done.
#pragma once

#include "capture/capture_manifest.h"
#include "capture/capture_options.h"
#include "capture/capture_split.h"
#include "capture/video_encoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture {

int runJoin(const Options& options);

// The video `output` (out, container, lossless, data) from the parts'
// directories or manifests; the process's exit status (0, 1, or 128 + a
// signal).
int joinParts(const std::vector<std::string>& parts, const Options& output);

// The directory of a part given as its directory or its manifest.json.
std::string partDirectory(const std::string& part);

// Frames in a range as this program counts them.
std::int64_t framesOfRange(const Options& options);

// The options of the video that parts drawn with `part` make, written as
// `output` asks.
Options joinedVideoOptions(const Options& part, const Options& output);

// One frame file to encode and the digest its part recorded (empty: checked
// by the caller afterwards).
struct FrameFile {
    std::string path;
    std::string sha256;
};

// The frame files of parts in order (partsInOrder).
std::vector<FrameFile> partFrameFiles(const std::vector<JoinPart>& ordered, std::int64_t total);

// The video being written from frame files: ffmpeg started on a temporary
// file beside the target with the song for the whole range, the frames
// decoded and handed on in order, then the file put in place with its
// manifest, or removed.
class JoinedVideo {
public:
    ~JoinedVideo();
    // Checks the target, reads the song from `video.dataPath` (giving that
    // data's digest) and starts ffmpeg. Says why on failure.
    bool start(const Options& video, std::string& dataSha256);
    // Decodes and hands on `files` in order, each once `ready(path)` says it
    // is there (false: it never will be, stop). Their digests are kept.
    bool encode(const std::vector<FrameFile>& files, const std::function<bool(const std::string&)>& ready);
    // Hands on one frame as the encoder takes it (RGBA, rows top-down)
    // whose RGB digest is `sha256`; false once ffmpeg stopped taking frames.
    bool encodeFrame(const std::vector<std::uint8_t>& rgba, std::string sha256);
    // The RGB digests of the frames encoded so far, in order.
    const std::vector<std::string>& digests() const { return digests_; }
    // Ends ffmpeg, puts the video in place and writes its manifest with
    // `identity`'s program, data and driver; the exit status.
    int commit(const Manifest& identity);
    // Removes what was begun; the exit status (1, or 128 + a signal).
    int abandon();

private:
    void discard();

    Options video_;
    FfmpegProcess ffmpeg_;
    std::string temp_;
    bool started_ = false;
    std::int64_t sampleCount_ = 0;
    std::vector<std::string> digests_;
};

} // namespace capture
