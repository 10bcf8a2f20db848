/*
 * Checks who receives an event and in what order: emit runs the event's listeners in the order
 * they were added, then the page sink, all before it returns. The callbacks append to one vector
 * that is compared whole, so a missing, repeated or misplaced call shows. Some callbacks also
 * change the bus or throw in the middle of a delivery.
 */
#include "event_bus.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace deskview {
namespace {

TEST(EventBus, DeliversToListenersOfTheEventThenToPages) {
    EventBus bus;
    std::vector<std::string> calls;
    bus.listen("tick", [&](const Json& p) { calls.push_back("a:" + p.dump()); });
    auto b = bus.listen("tick", [&](const Json& p) { calls.push_back("b:" + p.dump()); });
    bus.listen("other", [&](const Json&) { calls.push_back("other"); });
    bus.set_page_sink([&](const std::string& event, const Json& p) {
        calls.push_back("page:" + event + ":" + p.dump());
    });

    bus.emit("tick", 1);
    bus.unlisten(b);
    bus.emit("tick", 2);
    // Without a listener the event still reaches the page sink.
    bus.emit("silent", nullptr);

    EXPECT_EQ(calls, (std::vector<std::string>{"a:1", "b:1", "page:tick:1", "a:2", "page:tick:2",
                                               "page:silent:null"}));
}

// Handlers and the sink run without the bus lock: one that uses the bus must not deadlock.
TEST(EventBus, HandlersMayUseTheBus) {
    EventBus bus;
    std::vector<std::string> calls;
    // Captured by reference, because the id is known only after listen returns, while the handler
    // reads it during the first emit.
    ListenerId once = 0;
    once = bus.listen("start", [&](const Json&) {
        bus.unlisten(once);
        bus.listen("late", [&](const Json&) { calls.push_back("late"); });
        bus.emit("late", nullptr);
    });
    bus.set_page_sink([&](const std::string& event, const Json&) {
        calls.push_back("page:" + event);
        // The sink removes itself inside the nested emit, yet page:start still follows: the outer
        // emit goes on with the sink it began with. The second start then finds neither listener
        // nor sink.
        if (event == "late") bus.set_page_sink({});
    });

    bus.emit("start", nullptr);
    bus.emit("start", nullptr);

    EXPECT_EQ(calls, (std::vector<std::string>{"late", "page:late", "page:start"}));
}

// emit is called from GTK signal handlers (tray items), where an exception would end the
// process; and one broken listener must not silence the others.
TEST(EventBus, AThrowingListenerDoesNotKeepTheEventFromTheOthers) {
    EventBus bus;
    std::vector<std::string> calls;
    bus.listen("tick", [](const Json&) { throw std::runtime_error("broken listener"); });
    bus.listen("tick", [&](const Json& p) { calls.push_back("b:" + p.dump()); });
    bus.set_page_sink([&](const std::string& event, const Json&) {
        calls.push_back("page:" + event);
        // The size is 2 only in the first round, so the sink throws once and must still be called
        // in the second.
        if (calls.size() == 2) throw std::runtime_error("broken sink");
    });

    EXPECT_NO_THROW(bus.emit("tick", 1));
    EXPECT_NO_THROW(bus.emit("tick", 2));

    EXPECT_EQ(calls, (std::vector<std::string>{"b:1", "page:tick", "b:2", "page:tick"}));
}

TEST(EventBus, ListenerIdsAreUnique) {
    EventBus bus;
    auto first = bus.listen("x", [](const Json&) {});
    bus.unlisten(first);
    EXPECT_NE(bus.listen("x", [](const Json&) {}), first);
}

}  // namespace
}  // namespace deskview
