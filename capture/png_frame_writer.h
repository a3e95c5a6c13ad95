// png_frame_writer.h: the `frames` command's PNG files, encoded and written on
// worker threads while the show draws the next frames.
//
// The main thread (the one with the GL context) hands each frame over as it
// comes out of the pixel readback: take() copies the window's bottom-up RGBA
// bytes and returns; a worker flips them into a top-down RGB picture, encodes
// it and writes DIR/frame-NNNNNN.png under a temporary name beside it, renamed
// over the name only when complete, so the files are the very bytes a write
// on the drawing thread gave. At most two frames per worker wait, so a slow
// disk holds the drawing back instead of filling the memory.
//
// With no workers everything happens inside take(), on the caller's thread
// (the capture benchmark times both ways in one run).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

// DIR/frame-NNNNNN.png, six digits at least.
std::string frameFileName(const std::string& dir, std::int64_t n);

// The names in `dir` that frameFileName gives (an earlier run's frames),
// sorted; false with `error` set when the directory cannot be listed.
bool frameFilesIn(const std::string& dir, std::vector<std::string>& names, std::string& error);

// The worker count for this machine: a quarter of its cores, 2 to 4, leaving
// the rest to the software rasteriser.
int defaultPngWorkers();

class PngFrameWriter {
public:
    PngFrameWriter(std::string dir, int width, int height, int workers);
    ~PngFrameWriter();
    PngFrameWriter(const PngFrameWriter&) = delete;
    PngFrameWriter& operator=(const PngFrameWriter&) = delete;

    // Frame `n` of the range, width * height * 4 bytes, rows bottom first;
    // copied before the call returns. False once a write has failed (the
    // frame is dropped then; error() says why).
    bool take(std::int64_t n, const std::uint8_t* bottomUpRgba);
    // Waits until every frame taken is written; true when all were.
    bool finish();
    // Drops the frames no worker has started and waits for the others (an
    // interrupted capture: nothing half written is left behind).
    void abandon();

    std::int64_t written() const { return written_.load(); }
    bool failed();
    std::string error();

private:
    struct Job {
        std::int64_t n;
        std::vector<std::uint8_t> rgba;
    };
    bool write(const Job& job);
    void workerLoop();
    void stop();

    const std::string dir_;
    const int width_;
    const int height_;
    const std::size_t maxQueued_;
    std::vector<std::thread> workers_;
    std::atomic<std::int64_t> written_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<std::uint8_t>> spare_; // buffers to reuse
    int busy_ = 0;
    bool closed_ = false;
    bool failed_ = false;
    std::string error_;
    std::exception_ptr thrown_; // what a worker threw; take() and finish() throw it
};

} // namespace capture
