// Frame digests on their own thread: see frame_hasher.h.
#include "capture/frame_hasher.h"

#include "capture/frame_hash.h"

#include <cstring>
#include <utility>

namespace capture {

namespace {
// Frames waiting for the hash: enough to ride out an uneven frame.
constexpr std::size_t kMaxQueued = 3;
} // namespace

// The thread starts in the body, once the members that loop() uses have been constructed.
FrameHasher::FrameHasher(int width, int height) : width_(width), height_(height)
{
    thread_ = std::thread([this] { loop(); });
}

FrameHasher::~FrameHasher()
{
    stop();
}

// Copies the frame before returning, so the caller may reuse its pixels. Blocks while three frames
// are waiting.
void FrameHasher::take(std::int64_t n, const std::uint8_t* bottomUpRgba)
{
    const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
    std::vector<std::uint8_t> buffer;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A worker that has failed makes no more room, so its exception must end this wait too.
        changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || thrown_; });
        if (thrown_)
            std::rethrow_exception(thrown_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // Copying happens outside the lock, so the worker isn't held up. A spare buffer already has
    // the room.
    buffer.resize(bytes);
    std::memcpy(buffer.data(), bottomUpRgba, bytes);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Job{n, std::move(buffer)});
    }
    changed_.notify_all();
}

// After stop() has joined the thread, its results can be read without the lock. A frame number
// that was skipped leaves an empty string.
std::vector<std::string> FrameHasher::finish()
{
    stop();
    if (thrown_)
        std::rethrow_exception(thrown_);
    return std::move(digests_);
}

// Runs from both finish() and the destructor; the second call finds nothing to join.
void FrameHasher::stop()
{
    if (!thread_.joinable())
        return;
    {
        // Set under the lock, or the worker could miss the wake-up between its test and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FrameHasher::loop()
{
    try {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
                // Closing alone doesn't end the loop: frames still queued are hashed first.
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // A place is free once the frame is popped, so take() can go on during the hash.
            changed_.notify_all();
            std::string digest = frameSha256(job.rgba.data(), width_, height_);
            std::lock_guard<std::mutex> lock(mutex_);
            // Frame 5 arriving first grows the list to six entries.
            if (digests_.size() <= static_cast<std::size_t>(job.n))
                digests_.resize(static_cast<std::size_t>(job.n) + 1);
            digests_[static_cast<std::size_t>(job.n)] = std::move(digest);
            spare_.push_back(std::move(job.rgba));
        }
    } catch (...) {
        // Out of memory: thrown again on the drawing thread.
        std::lock_guard<std::mutex> lock(mutex_);
        thrown_ = std::current_exception();
        changed_.notify_all();
    }
}

} // namespace capture
