// The `frames` command's PNG writers: see png_frame_writer.h.
#include "capture/png_frame_writer.h"

#include "capture/image_ops.h"
#include "common/terminal_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace capture {

// Turns raw frames into numbered PNG files, on worker threads or, when there are none, on the
// caller's thread. take copies the pixels into a job on queue_, workerLoop removes the job, and
// write flips, encodes and stores it. One mutex guards the queue, the spare buffers and the busy,
// closed and failed flags. The caller of take, the workers and finish all sleep on the single
// condition variable changed_, so it is signalled with notify_all and each waiter tests its own
// condition. finish lets the queue drain before stop joins the threads, while abandon empties it
// first.
std::string frameFileName(const std::string& dir, std::int64_t n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "frame-%06lld.png", static_cast<long long>(n));
    return dir + "/" + buf;
}

bool frameFilesIn(const std::string& dir, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = "frame-";
        const std::string suffix = ".png";
        // The minimum is 6 + 6 + 4 = 16 characters, so frame-00042.png (15) is passed over and the
        // subtraction that cuts out the digits cannot wrap.
        if (name.size() < prefix.size() + 6 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            names.push_back(name);
    }
    if (ec) {
        error = "cannot list the directory " + terminal_text::shortPath(dir) + ": " + ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

int defaultPngWorkers()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown, and the clamp then gives 2; 12
    // cores give 3.
    return std::clamp(cores / 4, 2, 4);
}

PngFrameWriter::PngFrameWriter(std::string dir, int width, int height, int workers)
    : dir_(std::move(dir)), width_(width), height_(height),
      maxQueued_(static_cast<std::size_t>(std::max(workers, 0)) * 2)
{
    // A worker that cannot be started ends the capture (std::system_error);
    // the ones started are stopped first.
    try {
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back([this] { workerLoop(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread terminates the process, so the started workers are joined here.
        stop();
        throw;
    }
}

PngFrameWriter::~PngFrameWriter()
{
    abandon();
}

bool PngFrameWriter::take(std::int64_t n, const std::uint8_t* bottomUpRgba)
{
    const std::size_t size = static_cast<std::size_t>(width_) * height_ * 4;
    if (workers_.empty()) {
        if (failed())
            return false;
        Job job{n, std::vector<std::uint8_t>(bottomUpRgba, bottomUpRgba + size)};
        return write(job);
    }

    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < maxQueued_ || failed_ || closed_; });
    // Tested before failed_, because a worker that threw sets both and a plain false would hide
    // the exception.
    if (thrown_)
        std::rethrow_exception(thrown_);
    if (failed_ || closed_)
        return false;
    std::vector<std::uint8_t> buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    // The queue's length is not tested again after relocking: workers only shorten it, so the
    // limit holds as long as a single thread calls take.
    lock.unlock();
    // The copy is made outside the lock: the workers go on meanwhile.
    buffer.resize(size);
    std::memcpy(buffer.data(), bottomUpRgba, size);
    lock.lock();
    queue_.push_back(Job{n, std::move(buffer)});
    changed_.notify_all();
    return true;
}

bool PngFrameWriter::write(const Job& job)
{
    std::string why;
    const Image image = imageFromBottomUpRgba(job.rgba.data(), width_, height_);
    if (writePng(frameFileName(dir_, job.n), image, why)) {
        ++written_;
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) {
        failed_ = true;
        error_ = why;
    }
    changed_.notify_all();
    return false;
}

void PngFrameWriter::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty())
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Raised under the same lock as the pop, so finish never sees an empty queue and busy_ at
        // 0 while a job is still in hand.
        ++busy_;
        // After a failure the remaining jobs are still taken off but not written, which lets
        // finish reach its condition.
        const bool skip = failed_;
        changed_.notify_all();
        lock.unlock();
        if (!skip) {
            try {
                write(job);
            } catch (...) {
                // Out of memory: thrown again on the main thread.
                std::lock_guard<std::mutex> guard(mutex_);
                if (!thrown_)
                    thrown_ = std::current_exception();
                failed_ = true;
                changed_.notify_all();
            }
        }
        lock.lock();
        --busy_;
        spare_.push_back(std::move(job.rgba));
        changed_.notify_all();
    }
}

bool PngFrameWriter::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
    }
    stop();
    if (thrown_)
        std::rethrow_exception(thrown_);
    return !failed();
}

void PngFrameWriter::abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
    }
    stop();
}

void PngFrameWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        closed_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable())
            worker.join();
    }
    // With the list empty, a second stop, as from the destructor after finish, has nothing to
    // join.
    workers_.clear();
}

bool PngFrameWriter::failed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::string PngFrameWriter::error()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

} // namespace capture
