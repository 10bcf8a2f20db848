#include "async_runtime.hpp"

#include <algorithm>
#include <utility>

#include "guarded_call.hpp"

namespace deskview {
namespace {

// A failing task must not take the process down with it (std::thread would terminate).
void run_task(const std::function<void()>& task) {
    call_guarded("async", task);
}

void join_all(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        // A task may shut the runtime down; its own thread cannot join itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else if (thread.joinable()) {
            thread.join();
        }
    }
}

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned workers) {
    workers = std::max(workers, 1U);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

AsyncRuntime::~AsyncRuntime() {
    shutdown();
}

void AsyncRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    blocking_queue_.push_back(std::move(task));
    // Every queued task needs a waiting thread of its own; start one when there are too few.
    if (idle_blocking_ >= blocking_queue_.size()) {
        wake_blocking_.notify_one();
    } else {
        blocking_.emplace_back([this] { wait_in_pool(); });
    }
}

void AsyncRuntime::shutdown() {
    std::vector<std::thread> workers;
    std::vector<std::thread> blocking;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
        blocking.swap(blocking_);
    }
    wake_.notify_all();
    wake_blocking_.notify_all();
    join_all(workers);
    join_all(blocking);
}

void AsyncRuntime::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything queued has run
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run_task(task);
        lock.lock();
    }
}

void AsyncRuntime::wait_in_pool() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_blocking_;
        wake_blocking_.wait(lock, [this] { return stopping_ || !blocking_queue_.empty(); });
        --idle_blocking_;
        if (blocking_queue_.empty()) return;
        auto task = std::move(blocking_queue_.front());
        blocking_queue_.pop_front();
        lock.unlock();
        run_task(task);
        lock.lock();
    }
}

}  // namespace deskview
