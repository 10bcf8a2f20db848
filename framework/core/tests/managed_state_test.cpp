/*
 * Checks that a registry keyed by type keeps the first value registered for a type and treats a
 * missing one according to the getter used.
 */
#include "managed_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace deskview {
namespace {

struct Counter {
    int value = 0;
};

TEST(StateRegistry, SecondRegistrationKeepsTheFirstValue) {
    StateRegistry state;
    auto first = std::make_shared<Counter>(Counter{1});
    EXPECT_TRUE(state.manage(first));
    EXPECT_FALSE(state.manage(std::make_shared<Counter>(Counter{2})));
    // Compares pointers, so it must be the same object. For a missing type try_get returns null,
    // where get aborts.
    EXPECT_EQ(state.get<Counter>(), first);
    EXPECT_EQ(state.try_get<std::string>(), nullptr);
}

TEST(StateRegistryDeathTest, GettingAnUnregisteredTypeAborts) {
    StateRegistry state;
    EXPECT_DEATH(state.get<Counter>(), "never registered");
}

}  // namespace
}  // namespace deskview
