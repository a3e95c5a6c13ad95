// worker_threads.h: the threads of one job (a band of noise each, an image
// decoder each), started together and waited for together, so that running
// out of memory or threads reaches the thread that waits as an exception
// instead of ending the process through std::terminate:
//  - a thread that cannot be started throws std::system_error from start();
//    the ones already running are still waited for (by joinAll, or by the
//    destructor while that exception unwinds);
//  - what a task throws (std::bad_alloc) is kept, and joinAll throws the
//    first of them once every thread has ended.
//
// Used by render/noise (the film grain's pictures) and engine/textures (the
// image decoders). Start and join from one thread.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    // Waits for the threads still running; a failure not taken is dropped.
    ~WorkerThreads();

    void start(std::function<void()> task);
    void joinAll();

private:
    void waitForAll();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr failure_; // the first task's exception, under mutex_
};
