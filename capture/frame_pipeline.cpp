// Frames from the window to ffmpeg: see frame_pipeline.h.
#include "capture/frame_pipeline.h"

#include "capture/image_ops.h"
#include "capture/video_encoder.h"

#include <utility>

namespace capture {

namespace {
// One frame being flipped, one being written, one spare: enough to keep the
// render and the pipe busy at once without holding many frames.
constexpr int kFrameBuffers = 3;
} // namespace

FramePipeline::~FramePipeline()
{
    // The writer has to be joined before the members go, since it uses the queues and the mutex,
    // and destroying a joinable std::thread terminates the process. After finish() or abandon()
    // both calls find nothing left to do.
    stopWriter();
    readback_.release();
}

bool FramePipeline::start(int width, int height, FfmpegProcess& ffmpeg, std::string& error)
{
    // The lambda holds a reference, so `ffmpeg` must outlive the writer thread.
    return start(
        width, height, [&ffmpeg](const std::uint8_t* bytes, std::size_t size) { return ffmpeg.write(bytes, size); },
        error);
}

bool FramePipeline::start(int width, int height, Writer write, std::string& error)
{
    width_ = width;
    height_ = height;
    write_ = std::move(write);
    if (!readback_.init(width, height, error))
        return false;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    for (int i = 0; i < kFrameBuffers; ++i)
        free_.emplace_back(bytes);
    // Started last, because write_ and free_ are filled above without the lock.
    writer_ = std::thread([this] { writerLoop(); });
    return true;
}

// Called from inside the readback, one push late: the second push hands on the first frame. `rgba`
// is a mapped buffer that is unmapped once this returns, so the pixels must be copied here.
void FramePipeline::hand(std::int64_t frameNumber, const std::uint8_t* rgba)
{
    if (lost_)
        return;
    if (rgba == nullptr) {
        lost_ = true;
        return;
    }
    if (observer_)
        observer_(frameNumber, rgba);
    std::vector<std::uint8_t> buffer;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // With all the buffers in use this holds the drawing back. A writer that failed returns no
        // more buffers, so without writeFailed_ in the condition the wait could last forever.
        changed_.wait(lock, [this] { return !free_.empty() || writeFailed_; });
        if (writeFailed_) {
            lost_ = true;
            return;
        }
        buffer = std::move(free_.front());
        free_.pop_front();
    }
    // Flipped outside the lock: the buffer is in neither queue, so the writer can go on meanwhile.
    flipRgbaRows(rgba, width_, height_, buffer.data());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(buffer));
    }
    changed_.notify_all();
    ++handed_;
}

bool FramePipeline::push(std::int64_t frameNumber)
{
    readback_.queue(frameNumber, [this](std::int64_t n, const std::uint8_t* rgba) { hand(n, rgba); });
    ++pushed_;
    rethrowWriterFailure();
    return !lost_ && !writeFailed();
}

void FramePipeline::rethrowWriterFailure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The exchange clears thrown_, so the exception is thrown once; later calls still see
    // writeFailed_.
    if (thrown_)
        std::rethrow_exception(std::exchange(thrown_, nullptr));
}

bool FramePipeline::finish()
{
    readback_.collect([this](std::int64_t n, const std::uint8_t* rgba) { hand(n, rgba); });
    readback_.release();
    stopWriter();
    rethrowWriterFailure();
    // After three pushes handed_ is 2, and the collect above brings it to 3.
    return !lost_ && !writeFailed() && handed_ == pushed_;
}

void FramePipeline::abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Emptied before the stop, as the writer otherwise works through the whole queue before it
        // ends. A write already under way is still waited for.
        full_.clear();
    }
    stopWriter();
    readback_.release();
}

bool FramePipeline::writeFailed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writeFailed_;
}

void FramePipeline::stopWriter()
{
    if (!writer_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the change cannot fall between the writer's check of its
        // condition and its sleep, where the notification would be missed.
        closed_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void FramePipeline::writerLoop()
{
    try {
        writeFrames();
    } catch (...) {
        // Out of memory: thrown again on the main thread.
        std::lock_guard<std::mutex> lock(mutex_);
        thrown_ = std::current_exception();
        writeFailed_ = true;
        changed_.notify_all();
    }
}

void FramePipeline::writeFrames()
{
    for (;;) {
        std::vector<std::uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closed_; });
            // closed_ alone does not end the loop: frames still queued are written first.
            if (full_.empty())
                return;
            frame = std::move(full_.front());
            full_.pop_front();
        }
        // Written without the lock, so a slow pipe does not block hand() while a free buffer is
        // left.
        const bool ok = write_(frame.data(), frame.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(frame));
            if (!ok)
                writeFailed_ = true;
        }
        changed_.notify_all();
        if (!ok)
            return;
    }
}

} // namespace capture
