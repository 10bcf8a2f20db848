/*
 * Checks how the base folders are derived from environment variables and how private folders are
 * created on disk. Each lookup runs with ScopedEnv values in place, which are undone at the end of
 * their block so that tests do not affect one another.
 */
#include "xdg_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "test_support.hpp"

namespace deskview {
namespace {

using test_support::ScopedEnv;

TEST(XdgDirs, UseAbsoluteValuesAndFallBackUnderHome) {
    struct Case {
        // Applied to all three XDG variables at once; nullopt unsets them.
        std::optional<std::string> value;
        std::string data, state, config;
    };
    // An empty or relative value is treated like an unset one, so the last three rows expect the
    // same folders under HOME.
    const std::vector<Case> cases{
        {"/x/y", "/x/y", "/x/y", "/x/y"},
        {std::nullopt, "/home/u/.local/share", "/home/u/.local/state", "/home/u/.config"},
        {"", "/home/u/.local/share", "/home/u/.local/state", "/home/u/.config"},
        {"relative/dir", "/home/u/.local/share", "/home/u/.local/state", "/home/u/.config"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv state("XDG_STATE_HOME", c.value);
        ScopedEnv config("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(xdg_data_home(), c.data);
        EXPECT_EQ(xdg_state_home(), c.state);
        EXPECT_EQ(xdg_config_home(), c.config);
    }
}

TEST(XdgDirs, WithoutHomeUsesThePasswordDatabase) {
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    auto folder = xdg_data_home();
    // The home folder depends on the user running the test, so just the shape of the path is
    // checked: absolute and ending in "share".
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(folder.filename(), "share");
}

TEST(CreatePrivateFolder, CreatesMissingParentsPrivately) {
    test_support::TempFolder temp;
    auto folder = temp / "a/b/c";
    ASSERT_TRUE(create_private_folder(folder).ok());
    ASSERT_TRUE(create_private_folder(folder).ok());  // existing is fine
    // The parents are checked too, since a private last folder says nothing about the modes of
    // those above it.
    for (const auto& path : {temp / "a", temp / "a/b", folder}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U) << path;
    }
    test_support::write_text(temp / "file", "x");
    // A regular file stands where a folder is needed, so creation fails whatever the user's rights
    // are.
    auto failed = create_private_folder(temp / "file/sub");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("file"), std::string::npos);
}

}  // namespace
}  // namespace deskview
