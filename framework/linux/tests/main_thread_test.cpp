#include "main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace deskview {
namespace {

// Posted functions run from a GLib idle source: one that throws must neither unwind into the
// main loop nor cost the functions queued behind it their turn (a page's reply among them).
TEST(MainThreadQueue, AThrowingFunctionDoesNotStopTheOthers) {
    MainThreadQueue queue;
    std::vector<int> ran;
    std::thread poster([&] {
        queue.post([&] { ran.push_back(1); });
        queue.post([] { throw std::runtime_error("broken task"); });
        queue.post([&] { ran.push_back(3); });
    });
    poster.join();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ran.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    EXPECT_TRUE(queue.post([] { throw std::runtime_error("on the main thread"); }));
    queue.post([&] { ran.push_back(4); });
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(MainThreadQueue, CloseRunsWhatWasAcceptedAndRefusesTheRest) {
    MainThreadQueue queue;
    std::vector<int> ran;
    std::thread poster([&] {
        queue.post([&] { ran.push_back(1); });
        queue.post([] { throw std::runtime_error("broken task"); });
        queue.post([&] { ran.push_back(3); });
    });
    poster.join();

    EXPECT_NO_THROW(queue.close());
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_FALSE(queue.post([&] { ran.push_back(4); }));
    std::thread late([&] { EXPECT_FALSE(queue.post([&] { ran.push_back(5); })); });
    late.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace deskview
