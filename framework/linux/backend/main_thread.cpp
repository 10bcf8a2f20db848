/*
 * Runs functions on the thread that built the queue. Other threads append to queue_, and one idle
 * source hands over all that has gathered; the main thread skips the queue. The mutex is released
 * before a posted function runs, so that function may post again without a deadlock.
 */
#include "main_thread.hpp"

#include <glib.h>

#include "../../core/guarded_call.hpp"

namespace deskview {

MainThreadQueue::MainThreadQueue() : main_thread_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() {
    close();
    std::lock_guard lock(mutex_);
    // A source left behind would call drain_source with a pointer to a destroyed queue.
    if (source_id_ != 0) g_source_remove(source_id_);
}

bool MainThreadQueue::post(std::function<void()> fn) {
    if (is_main_thread()) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
        }
        call_guarded("main", fn);
        return true;
    }
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
    if (source_id_ == 0) source_id_ = g_idle_add(&MainThreadQueue::drain_source, this);
    return true;
}

int MainThreadQueue::drain_source(void* self) {
    auto* queue = static_cast<MainThreadQueue*>(self);
    {
        std::lock_guard lock(queue->mutex_);
        // Cleared before draining, so a post that arrives during the batch schedules a new source.
        queue->source_id_ = 0;
    }
    queue->drain();
    return G_SOURCE_REMOVE;
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    // Runs from a GLib source: nothing may unwind into it, and one failing function must not
    // cost the rest of the batch its turn.
    for (auto& fn : batch) call_guarded("main", fn);
}

void MainThreadQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    drain();
}

}  // namespace deskview
