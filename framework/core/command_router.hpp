// Named commands from pages: argument checks before anything runs, capability checks for
// facility operations, and one reply per call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capability.hpp"
#include "json.hpp"
#include "result.hpp"

namespace deskview {

enum class ArgType { String, Boolean, Number, Integer, Object, Array, Any };

// An optional argument given as null counts as absent: the handler does not see the key.
struct ArgSpec {
    std::string name;
    ArgType type;
    bool required = true;
};

struct Invocation {
    std::string window_label;  // the window whose page sent the call
    Json args;                 // always an object
};

// A handler gets the invocation as an rvalue: the arguments are its own, so a large value (a
// whole list given to store|set) can be moved on instead of copied.
using Reply = std::function<void(Result<Json>)>;
using SyncHandler = std::function<Result<Json>(Invocation&&)>;
using AsyncHandler = std::function<void(Invocation&&, Reply)>;

// Names of facility operations, sorted: what a facility's install registered.
using Operations = std::vector<std::string>;

class CommandRouter {
  public:
    explicit CommandRouter(Permissions permissions = {});

    // App commands: open to every window.
    void add(std::string name, std::vector<ArgSpec> args, SyncHandler handler);
    void add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler);

    // Facility operations ("store|get", "window|set_size", ...): the calling window must hold a
    // capability that permits the operation.
    void add_facility(std::string name, std::vector<ArgSpec> args, SyncHandler handler);
    void add_facility_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler);

    // Answers through reply exactly once: unknown command, refused permission and bad
    // arguments are answered with an error before any handler runs.
    void dispatch(const std::string& name, Json args, const std::string& window_label,
                  const Reply& reply) const;

    bool has(const std::string& name) const { return commands_.count(name) != 0; }
    // Every operation registered so far: the facility operations, and the namespaced commands
    // whose handlers check capabilities themselves (window|start_dragging).
    Operations operations() const;
    const Permissions& permissions() const { return permissions_; }
    // Replaces the capabilities calls are checked against, once the facilities that register
    // the operations are installed. Before pages call: the router does not lock.
    void set_permissions(Permissions permissions) { permissions_ = std::move(permissions); }

  private:
    struct Command {
        std::vector<ArgSpec> args;
        AsyncHandler handler;
        bool facility = false;
    };

    Permissions permissions_;
    std::map<std::string, Command> commands_;
};

// The operations registered on a router after this recorder was made: what an install
// registered, told by the router rather than by a list kept beside the registrations.
class OperationsRecorder {
  public:
    explicit OperationsRecorder(const CommandRouter& router);
    Operations added() const;

  private:
    const CommandRouter& router_;
    Operations before_;
};

// The answer of an operation without a result of its own: null, or its error.
inline Result<Json> null_or_error(const Result<void>& done) {
    if (!done) return done.error();
    return Json(nullptr);
}

// The text of the first argument problem, or an empty string when args satisfy specs.
std::string check_arguments(const std::string& command, const std::vector<ArgSpec>& specs,
                            const Json& args);

}  // namespace deskview
