// Named events: delivered to every page that listens and to the shell's own listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "json.hpp"

namespace deskview {

using ListenerId = std::uint64_t;

class EventBus {
  public:
    using Handler = std::function<void(const Json& payload)>;
    using PageSink = std::function<void(const std::string& event, const Json& payload)>;

    ListenerId listen(std::string event, Handler handler);
    void unlisten(ListenerId id);

    // Calls the shell listeners of the event on the calling thread, then the page sink. What a
    // listener throws is logged, and the event still reaches the rest.
    void emit(const std::string& event, const Json& payload);

    void set_page_sink(PageSink sink);

  private:
    std::mutex mutex_;
    ListenerId next_id_ = 1;
    std::map<ListenerId, std::pair<std::string, Handler>> listeners_;
    PageSink page_sink_;
};

}  // namespace deskview
