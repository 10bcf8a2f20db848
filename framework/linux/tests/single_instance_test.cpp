// The claim without a session bus, where the lock file alone decides whether this start runs.
#include "single_instance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../core/tests/test_support.hpp"

namespace deskview {

void PrintTo(SingleInstance::Role role, std::ostream* out) {
    constexpr const char* kNames[] = {"Primary", "HandedOver", "AlreadyRunning", "LockUnavailable"};
    *out << kNames[static_cast<int>(role)];
}

}  // namespace deskview

namespace {

namespace fs = std::filesystem;
using deskview::InstanceLock;
using deskview::SingleInstance;
using deskview::test_support::ScopedEnv;
using deskview::test_support::TempFolder;
using deskview::test_support::write_text;

constexpr const char* kIdentifier = "app.murmel.test";
using Role = SingleInstance::Role;

TEST(SingleInstance, WithoutABusTheLockFileDecides) {
    struct Case {
        std::string name;
        // Puts something at the lock path (in the runtime folder) or the runtime folder's path.
        std::function<void(const fs::path& runtime, const fs::path& lock, const fs::path& away)>
            prepare;
        Role role;
        std::vector<std::string> summary;  // parts of the summary, with "<lock>" for its path
    };
    const std::vector<Case> cases{
        {"nothing", [](auto&, auto&, auto&) {}, Role::Primary, {"holds <lock>"}},
        {"a link to a file elsewhere",
         [](auto&, const fs::path& lock, const fs::path& away) {
             write_text(away, "");
             fs::create_symlink(away, lock);
         },
         Role::LockUnavailable,
         {"the lock file <lock> is a link", "this one does not run", "remove <lock>"}},
        {"a link to nothing",
         [](auto&, const fs::path& lock, const fs::path& away) { fs::create_symlink(away, lock); },
         Role::LockUnavailable,
         {"the lock file <lock> is a link", "remove <lock>"}},
        {"a folder",
         [](auto&, const fs::path& lock, auto&) { fs::create_directory(lock); },
         Role::LockUnavailable,
         {"cannot open the lock file <lock>", "remove <lock>"}},
        {"a runtime folder that is a file",
         [](const fs::path& runtime, auto&, auto&) {
             fs::remove(runtime);
             write_text(runtime, "");
         },
         Role::LockUnavailable,
         {"cannot create folder", "remove <lock>"}},
    };
    ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/deskview-test-bus");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto runtime = folder / "runtime";
        fs::create_directory(runtime);
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
        const auto lock = runtime / (std::string(kIdentifier) + ".lock");
        const auto away = folder / "elsewhere";
        c.prepare(runtime, lock, away);
        const bool away_before = fs::exists(away);

        auto instance = SingleInstance::claim(kIdentifier);
        EXPECT_EQ(instance->role(), c.role) << instance->summary();
        EXPECT_NE(instance->summary().find("no D-Bus session bus"), std::string::npos);
        for (std::string part : c.summary) {
            if (auto at = part.find("<lock>"); at != std::string::npos)
                part.replace(at, 6, lock.string());
            EXPECT_NE(instance->summary().find(part), std::string::npos)
                << "no \"" << part << "\" in: " << instance->summary();
        }
        // A link is never followed: nothing is created where it points.
        EXPECT_EQ(fs::exists(away), away_before);
    }
}

TEST(SingleInstance, AHeldLockEndsTheStartAsAlreadyRunning) {
    TempFolder folder;
    ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/deskview-test-bus");
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", folder.path().string());
    auto held = InstanceLock::acquire(deskview::instance_lock_path(kIdentifier));
    ASSERT_TRUE(held && held->has_value());

    auto instance = SingleInstance::claim(kIdentifier);
    EXPECT_EQ(instance->role(), Role::AlreadyRunning) << instance->summary();
    EXPECT_NE(instance->summary().find("cannot be asked to show its window"), std::string::npos);
}

}  // namespace
