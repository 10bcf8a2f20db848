// Hands work to the GLib main loop of the thread that owns the GTK state.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace deskview {

class MainThreadQueue {
  public:
    // The calling thread becomes the main thread.
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Runs fn on the main thread: at once when called there, else from the main loop. Returns
    // false (and drops fn) once close() was called; every accepted fn runs exactly once. What
    // fn throws is logged and goes no further.
    bool post(std::function<void()> fn);

    // Refuses further work and runs what was accepted but has not run yet. Main thread.
    void close();

  private:
    static int drain_source(void* self);
    void drain();

    std::thread::id main_thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    unsigned source_id_ = 0;  // pending idle source that drains the queue, 0 when none
    bool closed_ = false;
};

}  // namespace deskview
