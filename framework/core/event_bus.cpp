#include "event_bus.hpp"

#include <utility>
#include <vector>

#include "guarded_call.hpp"

namespace deskview {

ListenerId EventBus::listen(std::string event, Handler handler) {
    std::lock_guard lock(mutex_);
    ListenerId id = next_id_++;
    listeners_.emplace(id, std::make_pair(std::move(event), std::move(handler)));
    return id;
}

void EventBus::unlisten(ListenerId id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void EventBus::emit(const std::string& event, const Json& payload) {
    // Handlers run without the lock so that they may listen, unlisten and emit themselves.
    std::vector<Handler> handlers;
    PageSink sink;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : listeners_) {
            if (entry.first == event) handlers.push_back(entry.second);
        }
        sink = page_sink_;
    }
    // One failing listener must not keep the event from the others or from the pages.
    for (const Handler& handler : handlers) call_guarded("events", [&] { handler(payload); });
    if (sink) call_guarded("events", [&] { sink(event, payload); });
}

void EventBus::set_page_sink(PageSink sink) {
    std::lock_guard lock(mutex_);
    page_sink_ = std::move(sink);
}

}  // namespace deskview
