// Background work: a few workers for short tasks and a growing pool for tasks that wait.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace deskview {

class AsyncRuntime {
  public:
    explicit AsyncRuntime(unsigned workers = 2);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Short work; never block here for long.
    void spawn(std::function<void()> task);
    // Work that waits (a dialog's answer, a download): a thread of its own from the pool.
    void spawn_blocking(std::function<void()> task);

    // Runs what is queued, then joins every thread. Tasks spawned afterwards are dropped.
    void shutdown();

  private:
    void work();
    void wait_in_pool();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    // The blocking pool grows to the largest number of tasks waiting at once; a thread that
    // finishes stays for the next task.
    std::condition_variable wake_blocking_;
    std::deque<std::function<void()>> blocking_queue_;
    std::vector<std::thread> blocking_;
    std::size_t idle_blocking_ = 0;
    bool stopping_ = false;
};

}  // namespace deskview
