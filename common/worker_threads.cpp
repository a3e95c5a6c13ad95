// The threads of one job: see worker_threads.h.
#include "common/worker_threads.h"

#include <utility>

WorkerThreads::~WorkerThreads()
{
    waitForAll();
}

void WorkerThreads::start(std::function<void()> task)
{
    // Room first: a thread started and then not kept could not be joined.
    threads_.reserve(threads_.size() + 1);
    threads_.emplace_back([this, task = std::move(task)] {
        try {
            task();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
    });
}

void WorkerThreads::joinAll()
{
    waitForAll();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void WorkerThreads::waitForAll()
{
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}
