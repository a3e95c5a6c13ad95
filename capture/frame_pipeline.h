// frame_pipeline.h: drawn frames on their way to ffmpeg without stalling the
// render: the window is read into one of two pixel-buffer objects while the
// other one's frame (the frame before) is flipped top-down into one of a few
// buffers, which a writer thread pipes into ffmpeg while the next frame is
// drawn. The frames may go to any writer instead of ffmpeg (a `frames
// --stripe` part hands them to its standard output).
//
// The video command, the stripe parts and the capture benchmark use it on the main thread, the
// thread with the GL context: push after each drawn frame, finish once at the
// end. The writer thread is the pipeline's own.
#pragma once

#include "capture/pixel_readback.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace capture {

class FfmpegProcess;

class FramePipeline {
public:
    ~FramePipeline();

    // False with a reason when the GL has no pixel-buffer objects.
    bool start(int width, int height, FfmpegProcess& ffmpeg, std::string& error);
    // The same with the frames handed to `write` (all the bytes, or false
    // once they can go nowhere), on the writer thread.
    using Writer = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;
    bool start(int width, int height, Writer write, std::string& error);
    // The frame just drawn. False once a frame was lost or ffmpeg stopped
    // taking them.
    bool push(std::int64_t frameNumber);
    // Hands on the last frame, waits for the writer to empty the queue. True
    // when every pushed frame reached ffmpeg.
    bool finish();
    // Drops what is queued and stops the writer (an interrupted capture).
    void abandon();

    // Also hands each frame read back, as PixelReadback gives it, to
    // `observer` on this thread (the manifest's digests); set before push.
    void setObserver(PixelReadback::FrameCallback observer) { observer_ = std::move(observer); }

    std::int64_t framesHanded() const { return handed_; }
    bool writeFailed();

private:
    void hand(std::int64_t frameNumber, const std::uint8_t* rgba);
    void writerLoop();
    void writeFrames();
    void rethrowWriterFailure();
    void stopWriter();

    int width_ = 0;
    int height_ = 0;
    Writer write_;
    PixelReadback readback_;
    PixelReadback::FrameCallback observer_;
    std::thread writer_;
    std::int64_t pushed_ = 0;
    std::int64_t handed_ = 0;
    bool lost_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> free_;
    std::deque<std::vector<std::uint8_t>> full_;
    bool closed_ = false;
    bool writeFailed_ = false;
    std::exception_ptr thrown_; // what the writer threw; push() and finish() throw it
};

} // namespace capture
