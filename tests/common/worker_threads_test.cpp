// The threads of one job: every task runs, what a task throws reaches the
// thread that waits once all have ended, and nothing ends the process.
#include "common/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

TEST(WorkerThreads, EveryTaskRunsBeforeJoinAllReturns)
{
    std::atomic<int> done{0};
    WorkerThreads workers;
    for (int i = 0; i < 6; ++i)
        workers.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
    workers.joinAll();
    EXPECT_EQ(done.load(), 6);
}

TEST(WorkerThreads, ATasksOutOfMemoryIsThrownByJoinAllAfterTheOthersEnd)
{
    std::atomic<int> done{0};
    WorkerThreads workers;
    workers.start([] { throw std::bad_alloc(); });
    for (int i = 0; i < 3; ++i)
        workers.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++done;
        });
    EXPECT_THROW(workers.joinAll(), std::bad_alloc);
    EXPECT_EQ(done.load(), 3) << "joinAll threw before every thread had ended";
    // Taken once: the group can be used again.
    workers.start([&] { ++done; });
    EXPECT_NO_THROW(workers.joinAll());
    EXPECT_EQ(done.load(), 4);
}

TEST(WorkerThreads, LeavingTheScopeWaitsWithoutThrowing)
{
    std::atomic<int> done{0};
    {
        WorkerThreads workers;
        workers.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++done;
        });
        workers.start([] { throw std::bad_alloc(); });
        // An exception unwinding past the group, as when a later start fails.
    }
    EXPECT_EQ(done.load(), 1);
}

} // namespace
