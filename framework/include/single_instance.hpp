// One running instance of an application per user: the first start owns the well-known
// session-bus name of the identifier (as GApplication does) and an instance lock file; a later
// start asks it over the bus to show itself and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/instance_lock.hpp"

namespace deskview {

class SingleInstance {
  public:
    enum class Role {
        Primary,         // this process runs the application
        HandedOver,      // the running instance was asked to show itself; this one ends
        AlreadyRunning,  // another instance runs but could not be asked; this one ends
        // The lock cannot be taken, so nothing rules out another instance writing the same
        // files (one on another bus, or on none); this one ends with an error.
        LockUnavailable,
    };

    // Claims the instance named identifier. Needs no display; call it before anything that
    // writes the application's files exists. Without a session bus the lock alone decides.
    static std::unique_ptr<SingleInstance> claim(const std::string& identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    // How the claim went, one line for the log; with LockUnavailable it says how to recover.
    const std::string& summary() const { return summary_; }

    // What the primary does when a later start hands over (org.freedesktop.Application's
    // Activate), on the main thread. Activations that arrived before are delivered at once.
    void on_activate(std::function<void()> handler);

  private:
    class BusObject;  // the session-bus side: the name and the Activate method

    explicit SingleInstance(std::string identifier);
    void take_lock();
    void activated(const std::string& startup_id);
    void deliver(const std::string& startup_id);

    std::string identifier_;
    Role role_ = Role::Primary;
    std::string summary_;
    std::unique_ptr<BusObject> bus_object_;
    std::optional<InstanceLock> lock_;
    std::function<void()> handler_;
    std::vector<std::string> waiting_activations_;  // startup ids, before a handler was set
};

}  // namespace deskview
