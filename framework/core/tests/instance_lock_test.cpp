/*
 * Checks that a lock file admits one holder at a time, that the lock ends with its owner even
 * after a kill, and where the file lives. Acquiring has three outcomes: an error when the file
 * cannot be used, an empty optional when someone else holds the lock, and a filled one whose
 * lifetime is the lock's. The tests therefore check the result before they look at the optional.
 */
#include "instance_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <vector>

#include "test_support.hpp"

namespace deskview {
namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    TempFolder folder;
    const auto path = folder / "runtime" / "app.lock";
    auto first = InstanceLock::acquire(path);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(first->has_value());
    struct stat info {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    // Acquiring created the missing folder, open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The refusal holds within one process too, so a second attempt here stands for a second
    // instance.
    auto second = InstanceLock::acquire(path);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(second->has_value());

    // Destroying the held object releases the lock.
    first->reset();
    auto third = InstanceLock::acquire(path);
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_TRUE(third->has_value());
}

TEST(InstanceLock, AProcessKilledWhileHoldingItLeavesNoStaleLock) {
    TempFolder folder;
    const auto path = folder / "app.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports over the pipe and then sleeps with the lock held, so SIGKILL ends it
    // without running a destructor.
    if (child == 0) {
        auto held = InstanceLock::acquire(path);
        const char state = held && held->has_value() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // Blocks until the child has tried to lock, so the attempt below cannot come too early.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(state, 'y');
    auto while_held = InstanceLock::acquire(path);
    ASSERT_TRUE(while_held);
    EXPECT_FALSE(while_held->has_value());

    ::kill(child, SIGKILL);
    // Waiting for the child comes before the next attempt, since its lock may last until it has
    // really exited.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto after = InstanceLock::acquire(path);
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_TRUE(after->has_value());
}

TEST(InstanceLock, AFolderThatCannotHoldTheFileIsAnError) {
    TempFolder folder;
    const auto file = folder / "a-file";
    ASSERT_TRUE(InstanceLock::acquire(file));  // creates the file
    auto below_a_file = InstanceLock::acquire(file / "app.lock");
    ASSERT_FALSE(below_a_file);
    EXPECT_NE(below_a_file.error().message.find("a-file"), std::string::npos);
}

TEST(InstanceLock, LivesInTheRuntimeFolderElseInTheDataFolder) {
    struct Case {
        std::optional<std::string> runtime;
        std::string expected;
    };
    // A relative runtime folder is treated like an unset one.
    const std::vector<Case> cases{
        {"/run/user/1000", "/run/user/1000/app.id.lock"},
        {std::nullopt, "/data/app.id/app.id.lock"},
        {"relative", "/data/app.id/app.id.lock"},
    };
    ScopedEnv data("XDG_DATA_HOME", "/data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)"));
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(instance_lock_path("app.id"), c.expected);
    }
}

}  // namespace
}  // namespace deskview
