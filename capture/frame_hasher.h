// frame_hasher.h: the SHA-256 of every frame of a range, computed on a
// thread of its own so the drawing thread only copies the pixels.
//
// The capture commands (frames, video) hand each frame over as it comes out
// of the pixel readback, on the thread with the GL context; finish() waits
// for the digests, which go into the capture manifest. At most a few frames
// wait, so a slow hash holds the drawing back instead of filling the memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

class FrameHasher {
public:
    FrameHasher(int width, int height);
    ~FrameHasher();
    FrameHasher(const FrameHasher&) = delete;
    FrameHasher& operator=(const FrameHasher&) = delete;

    // Frame `n` of the range (0, 1, 2, ... in order), width * height * 4
    // bytes, rows bottom first; copied before the call returns.
    void take(std::int64_t n, const std::uint8_t* bottomUpRgba);
    // Waits for every frame taken; their digests (frame_hash.h's
    // frameSha256), frame 0 first. Throws what the thread threw.
    std::vector<std::string> finish();

private:
    struct Job {
        std::int64_t n;
        std::vector<std::uint8_t> rgba;
    };
    void loop();
    void stop();

    const int width_;
    const int height_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::vector<std::string> digests_;
    bool closed_ = false;
    std::exception_ptr thrown_;
};

} // namespace capture
