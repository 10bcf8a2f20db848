// The bridge operations of the real app: each facility's install says what it registered, the
// capabilities grant from those lists, and framework/README.md's table documents them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "../../framework/core/tests/test_support.hpp"
#include "app.hpp"
#include "app_config.hpp"
#include "install_facilities.hpp"

namespace murmel {
namespace {

using deskview::test_support::ScopedEnv;
using deskview::test_support::TempFolder;
using Names = std::set<std::string>;

// The operations named in the first column of the README's operation table.
Names documented_operations() {
    std::ifstream readme(std::string(MURMEL_SOURCE_DIR) + "/framework/README.md");
    // A failure here does not stop the function, which then returns an empty set.
    EXPECT_TRUE(readme.good()) << "framework/README.md not found";
    // After C++ unescaping the pattern asks for a backslash and a bar between the two names, since
    // a bar inside a Markdown table cell has to be escaped.
    static const std::regex name("`([a-z_]+)\\\\\\|([a-z_]+)`");
    Names names;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        // The search starts at 2 to pass the row's leading bar. An escaped bar has no spaces
        // around it, so in a row beginning "| `store\|set` | " the cut falls after the closing
        // backtick. Names mentioned in later columns are thus not counted.
        const std::string first_column = line.substr(0, line.find(" | ", 2));
        // One cell may name several operations. Each is rebuilt without the backslash, as
        // "store|set", the form in which operations are registered.
        for (std::sregex_iterator it(first_column.begin(), first_column.end(), name), end;
             it != end; ++it)
            names.insert((*it)[1].str() + "|" + (*it)[2].str());
    }
    return names;
}

Names minus(const Names& from, const Names& taken) {
    Names rest;
    // set_difference needs both ranges sorted, which std::set guarantees.
    std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(),
                        std::inserter(rest, rest.end()));
    return rest;
}

// Comparing joined names instead of sets makes a failed check print exactly the operations that
// are at fault; an empty set gives an empty string.
std::string listed(const Names& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class Operations : public ::testing::Test {
  protected:
    void SetUp() override {
        auto created = deskview::App::create(make_app_config());
        ASSERT_TRUE(created) << created.error().message;
        app = std::move(*created);
        auto installed = install_facilities(*app);
        ASSERT_TRUE(installed) << installed.error().message;
        operations = std::move(*installed);
        const auto all = app->commands().operations();
        registered = {all.begin(), all.end()};
    }

    // The order of these members matters. The folder must exist before the variables that point
    // into it, and the variables must be set before SetUp creates the app. Members are destroyed
    // in reverse, so the app goes first, while its folders and environment are still there.
    TempFolder home;
    ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
    ScopedEnv state{"XDG_STATE_HOME", (home / "state").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").string()};
    std::unique_ptr<deskview::App> app;
    FacilityOperations operations;
    Names registered;
};

TEST_F(Operations, EveryRegisteredOneIsGrantedOrWithheldAndEveryGrantedOneExists) {
    Names returned;
    // A new facility has to be added to this list as well; until then its operations show up below
    // as registered outside the lists.
    for (const auto* list :
         {&operations.builtin, &operations.log, &operations.store, &operations.autostart,
          &operations.opener, &operations.shortcuts, &operations.http, &operations.mixer,
          &operations.media, &operations.notifications, &operations.power, &operations.sounds}) {
        EXPECT_FALSE(list->empty()) << "an install that registered nothing";
        returned.insert(list->begin(), list->end());
    }
    EXPECT_EQ(listed(minus(registered, returned)), "") << "registered outside the installs' lists";

    Names allowed;
    for (const auto& capability : capabilities(operations))
        allowed.insert(capability.operations.begin(), capability.operations.end());
    const auto withheld_list = withheld_operations();
    const Names withheld(withheld_list.begin(), withheld_list.end());
    // Equality, not just coverage: an operation that is both allowed and withheld is missing from
    // the left side and fails, as does a new one for which nobody has decided.
    EXPECT_EQ(listed(minus(registered, allowed)), listed(withheld))
        << "registered but neither allowed to a window nor listed as withheld";
    // Catches a grant that is misspelt or has outlived its operation, which would otherwise permit
    // nothing without anyone noticing.
    EXPECT_EQ(listed(minus(allowed, registered)), "") << "allowed to a window but never registered";
    EXPECT_EQ(listed(minus(withheld, registered)), "") << "withheld but never registered";
}

TEST_F(Operations, TheFrameworkReadmeTableListsExactlyTheRegisteredOnes) {
    const Names documented = documented_operations();
    // Both directions are checked, so adding, renaming or removing an operation requires the same
    // change in the table.
    EXPECT_EQ(listed(minus(registered, documented)), "")
        << "registered but missing from the operation table of framework/README.md";
    EXPECT_EQ(listed(minus(documented, registered)), "")
        << "in the operation table of framework/README.md but never registered";
}

// Spells out some grants by hand, because the test of the lists above would still pass if an
// operation were granted to the wrong window.
TEST_F(Operations, WindowsMayCallWhatTheirPagesNeed) {
    const deskview::Permissions& permissions = app->commands().permissions();
    for (const char* label : {"main", "settings"}) {
        EXPECT_TRUE(permissions.allows(label, "store|set")) << label;
        EXPECT_TRUE(permissions.allows(label, "window|start_dragging")) << label;
        EXPECT_TRUE(permissions.allows(label, "shortcut|register")) << label;
    }
    // Permissions go by window label, and dialogs carry numbered ones. A dialog may not show
    // windows, and even the main window may not close one through the bridge.
    EXPECT_FALSE(permissions.allows("dialog-1", "window|show"));
    EXPECT_FALSE(permissions.allows("main", "window|close"));
    EXPECT_TRUE(permissions.allows("main", "mixer|play"));
    EXPECT_FALSE(permissions.allows("settings", "mixer|play")) << "the mixer is the bar's alone";
    EXPECT_TRUE(permissions.allows("main", "media|publish"));
    EXPECT_FALSE(permissions.allows("settings", "media|enable")) << "the bar's playback only";
    for (const char* timer_operation : {"notifications|notify", "power|keep_awake"}) {
        EXPECT_TRUE(permissions.allows("main", timer_operation));
        EXPECT_FALSE(permissions.allows("settings", timer_operation)) << "the timer is the bar's";
    }
}

}  // namespace
}  // namespace murmel
