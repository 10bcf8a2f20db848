// Whether a panel shows the tray icon, decided from what the session bus tells about the
// StatusNotifierItem side. Plain GNOME has no host at all; a panel can also leave later.
#pragma once

#include <optional>
#include <string>

namespace deskview {

struct TrayHostFacts {
    bool session_bus = true;       // the session bus could be reached
    bool watcher_present = false;  // org.kde.StatusNotifierWatcher has an owner
    bool host_registered = false;  // the watcher says a host shows items
    bool item_registered = false;  // the watcher lists our item
};

struct TrayAvailabilityChange {
    bool available = false;
    std::string reason;  // why the icon cannot be seen; empty when it can
};

// Why an icon with these facts cannot be seen; empty when it can.
std::string tray_unavailable_reason(const TrayHostFacts& facts);

// Counts the icon as available until it knows better. At start the bus answers in steps (the
// watcher's name, then its properties, then our registration), so a missing host is reported
// only once the start grace is over; after that every change is reported as it happens.
class TrayAvailability {
  public:
    bool available() const { return reported_; }

    // New facts; a change to report, if any.
    std::optional<TrayAvailabilityChange> update(const TrayHostFacts& facts);
    // The start grace has ended; a change to report, if any.
    std::optional<TrayAvailabilityChange> end_grace();

  private:
    std::optional<TrayAvailabilityChange> report();

    TrayHostFacts facts_;
    bool in_grace_ = true;
    bool reported_ = true;
};

}  // namespace deskview
