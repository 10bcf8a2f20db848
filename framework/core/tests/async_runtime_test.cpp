/*
 * Exercises the two ways of queueing work, spawn and spawn_blocking, and the promise that shutdown
 * returns only after the queued tasks have run. Tasks write to locals captured by reference, so
 * each test calls shutdown before it reads the final results and before those locals go away.
 */
#include "async_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace deskview {
namespace {

using namespace std::chrono_literals;

TEST(AsyncRuntime, ShutdownRunsEverythingQueuedOffTheCallingThread) {
    std::atomic<int> done{0};
    std::atomic<bool> on_caller{false};
    auto caller = std::this_thread::get_id();
    {
        // The inner scope destroys the runtime before the last checks, so they also cover tasks
        // that the destructor might have run.
        AsyncRuntime runtime(2);
        for (int i = 0; i < 100; ++i) {
            runtime.spawn([&] {
                if (std::this_thread::get_id() == caller) on_caller = true;
                ++done;
            });
        }
        runtime.shutdown();
        EXPECT_EQ(done, 100);
        runtime.spawn([&] { ++done; });  // dropped
        runtime.spawn_blocking([&] { ++done; });
        runtime.shutdown();  // a second call is harmless, as is the destructor's
    }
    EXPECT_EQ(done, 100);
    EXPECT_FALSE(on_caller);
}

// Blocking tasks that wait for each other only finish if each has a thread of its own.
TEST(AsyncRuntime, BlockingTasksRunConcurrently) {
    constexpr int kTasks = 8;
    std::mutex mutex;
    std::condition_variable all_started;
    int started = 0;
    std::atomic<int> finished{0};
    // With an argument of 1, the eight tasks can meet only if blocking work gets threads beyond
    // that. Run one after another, the first seven would each time out and only the eighth would
    // see started at 8, leaving finished at 1.
    AsyncRuntime runtime(1);
    for (int i = 0; i < kTasks; ++i) {
        runtime.spawn_blocking([&] {
            std::unique_lock lock(mutex);
            ++started;
            all_started.notify_all();
            // Waiting releases the mutex, which lets the other tasks enter and count themselves.
            if (all_started.wait_for(lock, 5s, [&] { return started == kTasks; })) ++finished;
        });
    }
    runtime.shutdown();
    EXPECT_EQ(finished, kTasks);
}

TEST(AsyncRuntime, BlockingPoolKeepsThreadsForLaterTasks) {
    AsyncRuntime runtime(1);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> ran{false};
        runtime.spawn_blocking([&] {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            ran = true;
        });
        while (!ran) std::this_thread::sleep_for(1ms);
        // The task sets ran before its thread is idle again; without this pause the next round
        // could find no waiting thread and start another.
        std::this_thread::sleep_for(2ms);  // let the thread go back to waiting
    }
    runtime.shutdown();
    // Fewer ids than rounds means at least one thread was reused; timing may still cost some
    // reuse, so no exact count is required.
    EXPECT_LT(threads.size(), 20U);
}

TEST(AsyncRuntime, AFailingTaskDoesNotStopTheWorker) {
    std::atomic<bool> later_ran{false};
    AsyncRuntime runtime(1);
    // An exception that left a thread's function would terminate the process, so the runtime has
    // to catch it around the task.
    runtime.spawn([] { throw std::runtime_error("boom"); });
    runtime.spawn([&] { later_ran = true; });
    runtime.shutdown();
    EXPECT_TRUE(later_ran);
}

}  // namespace
}  // namespace deskview
