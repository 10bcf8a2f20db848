// One running instance of an application per user: the first start owns the well-known
// session-bus name of the identifier (as GApplication does) and an instance lock file; a later
// start asks it over the bus to show itself, or to run one of its actions, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/instance_lock.hpp"
#include "../core/json.hpp"
#include "../core/result.hpp"

namespace deskview {

// An action the running instance runs for other processes (org.freedesktop.Application's
// ActivateAction, org.gtk.Actions), as GApplication's actions are offered.
struct InstanceAction {
    std::string name;
    // The GVariant type of its parameter: "s", "d", "u", "b", "as", "a{ss}" (an object of
    // texts), or empty for none.
    std::string parameter_type;
    // How long a later start waits for the answer when it hands this action over; 0 for the
    // usual 10 s. An action that works through files (an import) takes as long as they do.
    int answer_within_ms = 0;
};

// One request to run an action; its parameter as JSON, null when none was given.
struct ActionCall {
    std::string name;
    Json parameter;
};

// Why an action was not run: the caller's fault (Refused: a bad parameter, an unknown name, a
// reason of the application), no answer at all (Unanswered: hung, reloading, quitting; the
// caller may try again), or it ran and came to nothing (Failed: an import of which no file
// could be added; the message is its report).
struct ActionFailure {
    enum class Kind { Refused, Unanswered, Failed };
    Kind kind = Kind::Refused;
    std::string message;
};

// The answer to an action call: no failure when it was applied, with what the caller prints
// then (an import's report; usually nothing).
struct ActionOutcome {
    ActionOutcome(std::nullopt_t /*applied*/ = std::nullopt) {
    }  // NOLINT(google-explicit-constructor)
    ActionOutcome(ActionFailure why)
        : failure(std::move(why)) {}  // NOLINT(google-explicit-constructor)
    static ActionOutcome applied(std::string output) {
        ActionOutcome outcome;
        outcome.output = std::move(output);
        return outcome;
    }
    std::optional<ActionFailure> failure;
    std::string output;
};

// Called once, on the main thread.
using ActionReply = std::function<void(ActionOutcome outcome)>;
using ActionHandler = std::function<void(ActionCall call, ActionReply reply)>;

// Why a call from the bus names no action offered, or a parameter the action cannot take.
struct CallRefusal {
    enum class Kind { UnknownAction, TooManyParameters, NoParameter, WrongType };
    Kind kind = Kind::UnknownAction;
    std::string action;
    std::string declared_type;  // with WrongType: the action's GVariant type
    std::string given_type;     // with WrongType: the given parameter's
};
// The one-line reason a refusal is answered with, in the application's language.
using RefusalWording = std::function<std::string(const CallRefusal& refusal)>;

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
    // actions are what the primary offers at the identifier's object path; with handover, a
    // later start asks the owner to run that action instead of showing itself.
    static std::unique_ptr<SingleInstance> claim(const std::string& identifier,
                                                 std::vector<InstanceAction> actions = {},
                                                 const std::optional<ActionCall>& handover = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    // How the claim went, one line for the log; with LockUnavailable it says how to recover.
    const std::string& summary() const { return summary_; }

    // What the primary does when a later start hands over (org.freedesktop.Application's
    // Activate), on the main thread. Activations that arrived before are delivered at once.
    void on_activate(std::function<void()> handler);
    // What the primary does with an action call, on the main thread. The call's name is one of
    // the actions and its parameter of the declared type (or null); calls that arrived before
    // are delivered at once.
    void on_action(ActionHandler handler);
    // How the refusals of calls from the bus are worded; in English until this is called.
    void word_refusals(RefusalWording wording);
    // After a handover with an action: what the owner answered; empty when it was applied.
    const std::optional<ActionFailure>& handover_failure() const { return handover_failure_; }
    // What the owner gave the caller to print when it applied the action.
    const std::string& handover_output() const { return handover_output_; }

  private:
    class BusObject;  // the session-bus side: the name and the Activate method

    SingleInstance(std::string identifier, std::vector<InstanceAction> actions);
    void take_lock();
    void activated(const std::string& startup_id);
    void deliver(const std::string& startup_id);
    void action_called(ActionCall call, ActionReply reply);

    std::string identifier_;
    Role role_ = Role::Primary;
    std::string summary_;
    std::unique_ptr<BusObject> bus_object_;
    std::optional<InstanceLock> lock_;
    std::function<void()> handler_;
    std::vector<std::string> waiting_activations_;  // startup ids, before a handler was set
    std::vector<InstanceAction> actions_;
    ActionHandler action_handler_;
    std::vector<std::pair<ActionCall, ActionReply>> waiting_actions_;
    std::optional<ActionFailure> handover_failure_;
    std::string handover_output_;
    RefusalWording wording_;
};

}  // namespace deskview
