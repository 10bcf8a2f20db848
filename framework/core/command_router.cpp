#include "command_router.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>

namespace deskview {
namespace {

std::string type_with_article(ArgType type) {
    switch (type) {
        case ArgType::String:
            return "a string";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::Number:
            return "a number";
        case ArgType::Integer:
            return "an integer";
        case ArgType::Object:
            return "an object";
        case ArgType::Array:
            return "an array";
        case ArgType::Any:
            return "a value";
    }
    return "a value";
}

// Number accepts integers and fractions alike, while Integer goes by how the value is stored: 2
// passes, but 2.0 is held as a floating-point value and is refused.
bool has_type(const Json& value, ArgType type) {
    switch (type) {
        case ArgType::String:
            return value.is_string();
        case ArgType::Boolean:
            return value.is_boolean();
        case ArgType::Number:
            return value.is_number();
        case ArgType::Integer:
            return value.is_number_integer();
        case ArgType::Object:
            return value.is_object();
        case ArgType::Array:
            return value.is_array();
        case ArgType::Any:
            return true;
    }
    return false;
}

// Pages write `{ label: null }` as often as they leave the key out; both mean "not given".
bool is_absent_optional(const ArgSpec& spec, const Json& value) {
    // Any is left out because null is itself a valid value there, so the handler still sees it. A
    // required argument given as null is not absent either: it goes on to the type check and fails
    // for every type but Any.
    return !spec.required && spec.type != ArgType::Any && value.is_null();
}

// The wrapped handler runs to its end on the dispatching thread and its result is replied at once.
// If it throws, reply is not reached and dispatch's catch blocks answer instead.
AsyncHandler from_sync(SyncHandler handler) {
    return [handler = std::move(handler)](Invocation&& invocation, const Reply& reply) {
        reply(handler(std::move(invocation)));
    };
}

// Shared by every copy of the reply a handler holds: the first answer wins, later ones are
// ignored, and a handler that drops its reply without answering still gets the page an error.
class ReplyOnce {
  public:
    ReplyOnce(Reply reply, std::string command)
        : reply_(std::move(reply)), command_(std::move(command)) {}
    ~ReplyOnce() {
        try {
            answer(make_error(command_ + ": the command ended without a result"));
        } catch (...) {  // NOLINT(bugprone-empty-catch): nothing left to tell in a destructor
        }
    }
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;

    void answer(Result<Json> result) {
        // The exchange is atomic, so when two threads answer together exactly one sees false and
        // calls reply_. The destructor relies on the same flag: after a normal answer its error
        // goes nowhere.
        if (!answered_.exchange(true)) reply_(std::move(result));
    }

  private:
    Reply reply_;
    std::string command_;
    std::atomic<bool> answered_{false};
};

}  // namespace

CommandRouter::CommandRouter(Permissions permissions) : permissions_(std::move(permissions)) {}

void CommandRouter::add(std::string name, std::vector<ArgSpec> args, SyncHandler handler) {
    add_async(std::move(name), std::move(args), from_sync(std::move(handler)));
}

void CommandRouter::add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler) {
    // Assigning through the index means that registering a name again replaces the earlier
    // command, including its argument list and its facility flag.
    commands_[std::move(name)] = Command{std::move(args), std::move(handler), false};
}

void CommandRouter::add_facility(std::string name, std::vector<ArgSpec> args, SyncHandler handler) {
    add_facility_async(std::move(name), std::move(args), from_sync(std::move(handler)));
}

void CommandRouter::add_facility_async(std::string name, std::vector<ArgSpec> args,
                                       AsyncHandler handler) {
    commands_[std::move(name)] = Command{std::move(args), std::move(handler), true};
}

Operations CommandRouter::operations() const {
    Operations names;
    for (const auto& [name, command] : commands_)
        if (command.facility || name.find('|') != std::string::npos) names.push_back(name);
    return names;  // sorted: the map's order
}

OperationsRecorder::OperationsRecorder(const CommandRouter& router)
    : router_(router), before_(router.operations()) {}

Operations OperationsRecorder::added() const {
    Operations added;
    const Operations now = router_.operations();
    std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(),
                        std::back_inserter(added));
    return added;
}

void CommandRouter::dispatch(const std::string& name, Json args, const std::string& window_label,
                             const Reply& reply) const {
    auto found = commands_.find(name);
    if (found == commands_.end()) {
        reply(make_error("unknown command " + name));
        return;
    }
    const Command& command = found->second;
    // Permission comes before the argument checks, so a window without the capability gets the
    // same refusal whatever arguments it sends.
    if (command.facility && !permissions_.allows(window_label, name)) {
        reply(make_error(name + " is not allowed for window " + window_label));
        return;
    }
    if (!args.is_null() && !args.is_object()) {
        reply(make_error(name + ": arguments must be an object"));
        return;
    }
    // A call without arguments becomes an empty object, so the lookups by key below work and a
    // missing required argument is reported by name.
    Invocation invocation{window_label, args.is_null() ? Json::object() : std::move(args)};
    if (auto problem = check_arguments(name, command.args, invocation.args); !problem.empty()) {
        reply(make_error(std::move(problem)));
        return;
    }
    // Runs after the checks, with the same test check_arguments used to skip these values. For an
    // optional string `label`, `{label: null}` reaches the handler as `{}`, so it only has to test
    // whether the key exists.
    for (const ArgSpec& spec : command.args) {
        auto given = invocation.args.find(spec.name);
        if (given != invocation.args.end() && is_absent_optional(spec, *given)) {
            invocation.args.erase(given);
        }
    }

    // Copies of a std::function copy what they capture, so the copies share one ReplyOnce through
    // the pointer. This local reference lasts until dispatch returns; a reply dropped earlier is
    // therefore answered at that point, and one kept for later when its last copy goes.
    auto once = std::make_shared<ReplyOnce>(reply, name);
    try {
        command.handler(std::move(invocation),
                        [once](Result<Json> result) { once->answer(std::move(result)); });
    } catch (const std::exception& e) {
        // If the handler had already answered before it threw, this error is ignored and the page
        // keeps the first result.
        once->answer(make_error(name + ": " + e.what()));
    } catch (...) {
        once->answer(make_error(name + ": failed"));
    }
}

std::string check_arguments(const std::string& command, const std::vector<ArgSpec>& specs,
                            const Json& args) {
    // Problems are reported in the order of specs, not in the order the page wrote its keys. Keys
    // that no spec names are not looked at and reach the handler as they came.
    for (const ArgSpec& spec : specs) {
        auto found = args.find(spec.name);
        if (found == args.end() || is_absent_optional(spec, *found)) {
            if (spec.required) return command + ": missing required argument `" + spec.name + "`";
            continue;
        }
        if (!has_type(*found, spec.type)) {
            return command + ": argument `" + spec.name + "` must be " +
                   type_with_article(spec.type);
        }
    }
    return {};
}

}  // namespace deskview
