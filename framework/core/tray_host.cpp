/*
 * Turns bus facts into a reason text and into reports of changed visibility. update stores the
 * facts and end_grace closes the waiting period; both hand over to report, the one place that
 * changes reported_, so successive reports alternate between unavailable and available.
 */
#include "tray_host.hpp"

namespace deskview {

// The tests follow the chain from bus to item, so the text names the first missing link.
std::string tray_unavailable_reason(const TrayHostFacts& facts) {
    if (!facts.session_bus) return "there is no session bus to reach a StatusNotifierItem host";
    if (!facts.watcher_present) {
        return "no StatusNotifierItem host: nothing owns org.kde.StatusNotifierWatcher on the "
               "session bus";
    }
    if (!facts.host_registered) {
        return "no StatusNotifierItem host: the StatusNotifierWatcher has no host registered";
    }
    if (!facts.item_registered) return "the StatusNotifierWatcher does not list the tray item";
    return {};
}

std::optional<TrayAvailabilityChange> TrayAvailability::update(const TrayHostFacts& facts) {
    // Stored even when the report is held back, because end_grace judges the latest facts.
    facts_ = facts;
    const bool visible = tray_unavailable_reason(facts_).empty();
    // A host found during the grace settles the start early; a missing one waits for its end.
    if (in_grace_ && visible) in_grace_ = false;
    return in_grace_ ? std::nullopt : report();
}

std::optional<TrayAvailabilityChange> TrayAvailability::end_grace() {
    // Also covers a grace that update has already ended early.
    if (!in_grace_) return std::nullopt;
    in_grace_ = false;
    return report();
}

std::optional<TrayAvailabilityChange> TrayAvailability::report() {
    std::string reason = tray_unavailable_reason(facts_);
    const bool visible = reason.empty();
    // Just visibility counts: going from no watcher to an unlisted item changes the reason but
    // reports nothing.
    if (visible == reported_) return std::nullopt;
    reported_ = visible;
    return TrayAvailabilityChange{visible, std::move(reason)};
}

}  // namespace deskview
