// video_encoder.h: the video half of a capture: the song's samples for the
// range as a WAV file, and the ffmpeg process that takes raw frames on its
// standard input and muxes them with that sound.
//
// ffmpeg is started with an argument vector (fork and execvp of the path
// findOnPath gave), never through a shell; it dies with the capture
// (PR_SET_PDEATHSIG) and is killed on an interruption, and every path it is given carries ffmpeg's "file:" prefix, so
// an output name with spaces, quotes, ';', '$(...)', a leading '-' or a "proto://" look is only ever a file name. The
// sound goes in as an unlinked temporary file handed down as descriptor 3, so nothing is left behind whatever happens.
//
// What ffmpeg is told, so that a video is fit to archive and to upload: the
// lossy codecs get the frames converted with the BT.709 matrix in limited
// range and tagged so (primaries, transfer, matrix, range), which is what
// players assume for HD; --lossless keeps the RGB pixels exactly (FFV1) and
// the song as FLAC; every container is muxed bit-exact, with no metadata, no
// creation time and no random IDs, so the same capture is the same bytes.
//
// Used by the video command (capture_commands.cpp) on the main thread; write
// may be called from one other thread (the frame writer) at a time.
#pragma once

#include "capture/capture_options.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The full path of `program` as PATH finds it, or empty.
std::string findOnPath(const std::string& program);

struct EncodeJob {
    Container container = Container::Mp4;
    int width = 0;
    int height = 0;
    FrameRate fps = 60;
    std::string outputPath; // what ffmpeg writes (a temporary name beside the target)
    bool withAudio = true;  // sound on descriptor 3
    bool lossless = false;  // FFV1 RGB + FLAC (Container::Mkv only)
};

// ffmpeg's arguments, program name first. Frames: RGBA, top-down, on stdin.
std::vector<std::string> ffmpegArguments(const EncodeJob& job);

// The samples [firstFrame, firstFrame + frameCount) of interleaved 16-bit
// audio as a complete WAV file; past the song's end, silence.
std::vector<std::uint8_t> wavBytes(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate,
                                   std::int64_t firstFrame, std::int64_t frameCount);

// Sample frames covering [startSeconds, startSeconds + frames / fps): the
// first one and how many, rounded to the nearest sample (the count in
// integers from the frame count and the exact rate).
void audioSpan(double startSeconds, std::int64_t videoFrames, FrameRate fps, int sampleRate, std::int64_t& first,
               std::int64_t& count);

class FfmpegProcess {
public:
    ~FfmpegProcess();
    // Writes `wav` to an unlinked temporary file (if not empty) and starts
    // `arguments` with the frames pipe on stdin and that file on fd 3.
    bool start(const std::vector<std::string>& arguments, const std::vector<std::uint8_t>& wav, std::string& error);
    // All of it, or false once ffmpeg has gone away.
    bool write(const std::uint8_t* bytes, std::size_t size);
    // Closes the frames pipe and waits; ffmpeg's exit status (or 128 + the
    // signal that ended it), -1 when it never started.
    int finish();
    // Ends ffmpeg at once (an interrupted capture) and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int framesFd_ = -1;
};

} // namespace capture
