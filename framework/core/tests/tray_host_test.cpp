/*
 * Plays scripted sequences of session bus facts and grace ends into TrayAvailability and checks
 * after each step whether a change is reported, and which. The state left at the end is compared
 * as well, so a wrong silent change also fails. A second table links each incomplete set of facts
 * to the text that explains it. Both tables draw on the same constants, which run from no bus to a
 * shown icon with one more flag set at each stage.
 */
#include "tray_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deskview {
namespace {

// The flags are, in order: bus reached, watcher present, host registered, item registered.
constexpr TrayHostFacts kNoWatcher{true, false, false, false};
constexpr TrayHostFacts kWatcherWithoutHost{true, true, false, false};
constexpr TrayHostFacts kNotListedYet{true, true, true, false};
constexpr TrayHostFacts kShown{true, true, true, true};
constexpr TrayHostFacts kNoBus{false, false, false, false};

// One step fed to the tracker: new facts, or the end of the start grace.
struct Step {
    std::optional<TrayHostFacts> facts;  // nullopt: the grace ends
    std::optional<bool> reported;        // the change reported, nullopt: none
};

// reported defaults to no change, so a scenario spells out a value just where a report is due.
Step facts(TrayHostFacts value, std::optional<bool> reported = std::nullopt) {
    return {value, reported};
}
Step grace_ends(std::optional<bool> reported = std::nullopt) {
    return {std::nullopt, reported};
}

TEST(TrayAvailability, ReportsOnlyRealChangesAndHoldsBackAMissingHostDuringTheGrace) {
    // Take the host that leaves during the grace: kShown ends the grace without a report, since
    // available was already assumed. kNoWatcher therefore reports false at once, and the later
    // grace_ends has nothing left to do.
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool available_at_end;
    } cases[] = {
        {"no host at all: reported once the grace ends",
         {facts(kNoWatcher), grace_ends(false)},
         false},
        {"a host found in the grace: nothing to report, it was assumed",
         {facts(kNoWatcher), facts(kShown), grace_ends()},
         true},
        {"the item is listed only after the watcher appeared",
         {facts(kWatcherWithoutHost), facts(kNotListedYet), facts(kShown), grace_ends()},
         true},
        {"a watcher that never lists the item",
         {facts(kNotListedYet), grace_ends(false), facts(kNotListedYet)},
         false},
        {"the host leaves after the start",
         {facts(kShown), facts(kNoWatcher, false), facts(kNoWatcher)},
         false},
        {"the host leaves during the grace, after it was found",
         {facts(kShown), facts(kNoWatcher, false), grace_ends()},
         false},
        {"a host appears later and lists the item",
         {grace_ends(false), facts(kNotListedYet), facts(kShown, true)},
         true},
        {"the host comes and goes",
         {grace_ends(false), facts(kShown, true), facts(kNoWatcher, false), facts(kShown, true)},
         true},
        {"no session bus", {facts(kNoBus), grace_ends(false)}, false},
        {"a second end of the grace changes nothing",
         {grace_ends(false), grace_ends(), facts(kShown, true), grace_ends()},
         true},
    };
    for (const auto& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        TrayAvailability availability;
        EXPECT_TRUE(availability.available()) << "assumed available before anything is known";
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = scenario.steps[i];
            // A step with facts is an update; one without them ends the grace.
            auto change = step.facts ? availability.update(*step.facts) : availability.end_grace();
            // This has to stop the test on a mismatch, because the checks below read both
            // optionals.
            ASSERT_EQ(change.has_value(), step.reported.has_value());
            if (change) {
                EXPECT_EQ(change->available, *step.reported);
                // The reason is empty exactly when the icon is available.
                EXPECT_EQ(change->reason.empty(), change->available);
            }
        }
        EXPECT_EQ(availability.available(), scenario.available_at_end);
    }
}

TEST(TrayAvailability, TheReasonNamesWhatIsMissing) {
    const struct {
        TrayHostFacts facts;
        const char* says;
    } cases[] = {
        {kNoBus, "no session bus"},
        {kNoWatcher, "nothing owns org.kde.StatusNotifierWatcher"},
        {kWatcherWithoutHost, "has no host registered"},
        {kNotListedYet, "does not list the tray item"},
    };
    for (const auto& [value, says] : cases) {
        // Searching for a fragment leaves the rest of the wording free to change.
        EXPECT_NE(tray_unavailable_reason(value).find(says), std::string::npos)
            << tray_unavailable_reason(value);
    }
    // The empty text matters beyond display: TrayAvailability takes it as the sign that the icon
    // is visible.
    EXPECT_EQ(tray_unavailable_reason(kShown), "");
}

}  // namespace
}  // namespace deskview
