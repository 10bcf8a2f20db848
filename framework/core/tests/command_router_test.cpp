/*
 * Sends calls through a command router and checks the result that comes back for a command name,
 * JSON arguments and a window label. The fixture holds one router with two capabilities, and its
 * handlers bump a shared counter, so a test can tell a refused call from one that reached a
 * handler. Other tests build bare routers to cover exceptions, repeated, dropped and late replies.
 * The last ones check argument types, the recording of operations and the permission rule
 * directly, without a dispatch.
 */
#include "command_router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace deskview {
namespace {

// Every reply a dispatch produced, so tests can check "exactly once".
struct Replies {
    std::vector<Result<Json>> received;
    // The callback keeps a pointer to this object, so the Replies must outlive whatever may still
    // call it, a handler that answers late included.
    Reply sink() {
        return [this](Result<Json> result) { received.push_back(std::move(result)); };
    }
    const Result<Json>& only() const {
        EXPECT_EQ(received.size(), 1U);
        return received.front();
    }
};

class CommandRouterTest : public ::testing::Test {
  protected:
    CommandRouterTest()
        : router_(Permissions({Capability{"main-store", {"main"}, {"store|get"}},
                               Capability{"settings-window", {"settings"}, {"window|show"}}})) {
        // `echo` stands in neither capability, yet the tests call it from both windows: a command
        // registered with add is not held to them. The trailing false makes `times` optional.
        router_.add("echo", {{"text", ArgType::String}, {"times", ArgType::Integer, false}},
                    [this](const Invocation& call) -> Result<Json> {
                        ++handler_runs_;
                        // has_times tells whether the key reached the handler at all, which lets a
                        // test see what becomes of a null argument.
                        return Json{{"text", call.args["text"]},
                                    {"from", call.window_label},
                                    {"has_times", call.args.contains("times")}};
                    });
        router_.add_facility("store|get", {{"key", ArgType::String}},
                             [this](const Invocation& call) -> Result<Json> {
                                 ++handler_runs_;
                                 return call.args["key"];
                             });
        router_.add_facility("window|show", {}, [this](const Invocation&) -> Result<Json> {
            ++handler_runs_;
            return Json();
        });
    }

    // For handlers that answer before dispatch returns: the sink points into a local that is gone
    // afterwards. The result is returned by value because only() gives a reference into that
    // local.
    Result<Json> call(const std::string& name, const Json& args, const std::string& label) {
        Replies replies;
        router_.dispatch(name, args, label, replies.sink());
        return replies.only();
    }

    CommandRouter router_;
    // Shared by the three handlers through their captured this. Googletest builds a new fixture
    // for each test, so the count starts at 0 every time.
    int handler_runs_ = 0;
};

struct RefusedCase {
    std::string name;
    Json args;
    std::string label;
    // Compared with the whole message, so a change of wording in the router fails the row.
    std::string error;
};

TEST_F(CommandRouterTest, RefusesBeforeAnyHandlerRuns) {
    // A missing `text` and a null `text` give different errors, since null stands for absent only
    // where the argument is optional. An empty label is refused like another label without the
    // capability, and its message then ends in the space after "window".
    const std::vector<RefusedCase> cases{
        {"nope", Json::object(), "main", "unknown command nope"},
        {"store|get", {{"key", "a"}}, "settings", "store|get is not allowed for window settings"},
        {"window|show", Json::object(), "main", "window|show is not allowed for window main"},
        {"store|get", {{"key", "a"}}, "", "store|get is not allowed for window "},
        {"echo", Json::array({"hi"}), "main", "echo: arguments must be an object"},
        {"echo", "hi", "main", "echo: arguments must be an object"},
        {"echo", Json::object(), "main", "echo: missing required argument `text`"},
        {"echo", {{"text", 5}}, "main", "echo: argument `text` must be a string"},
        {"echo", {{"text", nullptr}}, "main", "echo: argument `text` must be a string"},
        {"echo",
         {{"text", "hi"}, {"times", 2.5}},
         "main",
         "echo: argument `times` must be an integer"},
        {"echo",
         {{"text", "hi"}, {"times", "2"}},
         "main",
         "echo: argument `times` must be an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump() + " from " + c.label);
        auto result = call(c.name, c.args, c.label);
        // Must stop the test on an unexpected success, because the next line reads the error.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_EQ(handler_runs_, 0);
}

TEST_F(CommandRouterTest, RunsAllowedCalls) {
    // `extra` is not declared for `echo`, and the call still goes through: undeclared arguments
    // are no reason to refuse.
    auto echoed = call("echo", {{"text", "hi"}, {"extra", true}}, "settings");
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(*echoed, (Json{{"text", "hi"}, {"from", "settings"}, {"has_times", false}}));

    auto got = call("store|get", {{"key", "volume"}}, "main");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, "volume");

    EXPECT_TRUE(call("window|show", nullptr, "settings").ok());  // null arguments are {}
    EXPECT_EQ(handler_runs_, 3);
}

TEST_F(CommandRouterTest, NullOptionalArgumentCountsAsAbsent) {
    // The null is neither refused as a non-integer nor handed on: the handler finds no `times`
    // key.
    auto result = call("echo", {{"text", "hi"}, {"times", nullptr}}, "main");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ((*result)["has_times"], false);
}

TEST(CommandRouter, HandlerFailuresBecomeOneErrorReply) {
    CommandRouter router;
    router.add("throws", {},
               [](const Invocation&) -> Result<Json> { throw std::runtime_error("disk on fire"); });
    router.add("fails", {},
               [](const Invocation&) -> Result<Json> { return make_error("nothing to do"); });
    // The first reply wins. The second one and the exception after it change nothing, so the sink
    // gets 1 and nothing else.
    router.add_async("replies_then_throws", {}, [](const Invocation&, const Reply& reply) {
        reply(Json(1));
        reply(Json(2));
        throw std::runtime_error("late");
    });
    // Returns without answering or keeping a copy of the reply, so no answer can come later; the
    // caller must still get one, as an error.
    router.add_async("drops_reply", {}, [](const Invocation&, const Reply&) {});

    struct Case {
        std::string name;
        bool ok;
        // The value when ok is true, otherwise the error message as a JSON string, so one
        // comparison serves both outcomes.
        Json value_or_error;
    };
    // An exception's text gets the command's name in front, while an error the handler returns is
    // passed on word for word.
    const std::vector<Case> cases{
        {"throws", false, "throws: disk on fire"},
        {"fails", false, "nothing to do"},
        {"replies_then_throws", true, 1},
        {"drops_reply", false, "drops_reply: the command ended without a result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replies replies;
        router.dispatch(c.name, Json::object(), "main", replies.sink());
        ASSERT_EQ(replies.received.size(), 1U);
        const auto& result = replies.received.front();
        ASSERT_EQ(result.ok(), c.ok);
        EXPECT_EQ(c.ok ? *result : Json(result.error().message), c.value_or_error);
    }
}

TEST(CommandRouter, AsyncHandlerMayAnswerLater) {
    CommandRouter router;
    Reply pending;
    router.add_async("later", {{"n", ArgType::Number}},
                     [&](const Invocation& call, const Reply& reply) {
                         // Copies the reply and the argument, since both must last beyond the
                         // handler's return. The lambda's own parameter is there to fit the Reply
                         // type and is ignored: pending(Json()) sends 1.5.
                         pending = [reply, n = call.args["n"]](const Result<Json>&) { reply(n); };
                     });
    Replies replies;
    router.dispatch("later", {{"n", 1.5}}, "main", replies.sink());
    EXPECT_TRUE(replies.received.empty());
    pending(Json());
    // Lets go of the kept reply. As it has already answered, this must not add a "without a
    // result" error, which the count of 1 checks.
    pending = nullptr;
    ASSERT_EQ(replies.received.size(), 1U);
    EXPECT_EQ(*replies.received.front(), 1.5);
}

TEST(CheckArguments, MatchesJsonTypes) {
    struct Case {
        ArgType type;
        Json value;
        bool accepted;
    };
    // Types are matched strictly: 3.0 is a floating-point JSON value and no Integer although it is
    // whole, 0 is no Boolean, and Number takes both kinds of number.
    const std::vector<Case> cases{
        {ArgType::String, "x", true},
        {ArgType::String, 1, false},
        {ArgType::Boolean, false, true},
        {ArgType::Boolean, 0, false},
        {ArgType::Number, 3, true},
        {ArgType::Number, -2.5, true},
        {ArgType::Number, "3", false},
        {ArgType::Integer, 3, true},
        {ArgType::Integer, -3, true},
        {ArgType::Integer, 3.0, false},
        {ArgType::Object, Json::object(), true},
        {ArgType::Object, Json::array(), false},
        {ArgType::Array, Json::array(), true},
        {ArgType::Array, Json::object(), false},
        {ArgType::Any, nullptr, true},
        {ArgType::Any, Json::array({1}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // An empty string means the arguments were accepted; otherwise it holds the complaint.
        auto problem = check_arguments("cmd", {{"v", c.type}}, {{"v", c.value}});
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
    }
}

TEST(OperationsRecorder, SeesTheOperationsAddedSinceItWasMade) {
    CommandRouter router;
    const auto none = [](const Invocation&) -> Result<Json> { return Json(); };
    router.add_facility("window|show", {}, none);
    // Has to be made after window|show and before the other registrations, as what the router
    // holds at this moment is what added() leaves out.
    const OperationsRecorder recorder(router);
    router.add_facility("store|set", {}, none);
    router.add("sync_language_tray", {}, none);  // an app command, not an operation
    // Open to every window, its handler checks the capability for the others.
    router.add("window|start_dragging", {}, none);
    router.add_facility("store|get", {}, none);
    router.add_facility("window|show", {}, none);  // registered again: not new
    // window|start_dragging came through add, just like sync_language_tray, but is listed while
    // that one is not: of the two, its name is the one with a `|`.
    EXPECT_EQ(recorder.added(), (Operations{"store|get", "store|set", "window|start_dragging"}));
    EXPECT_EQ(router.operations(),
              (Operations{"store|get", "store|set", "window|show", "window|start_dragging"}));
}

TEST(Permissions, NeedOneCapabilityWithBothWindowAndOperation) {
    Permissions permissions(
        {Capability{"a", {"main"}, {"store|get"}}, Capability{"b", {"settings"}, {"store|set"}}});
    EXPECT_TRUE(permissions.allows("main", "store|get"));
    EXPECT_TRUE(permissions.allows("settings", "store|set"));
    EXPECT_FALSE(permissions.allows("main", "store|set"));  // window and operation of two
    EXPECT_FALSE(permissions.allows("settings", "store|get"));
    // Labels are matched with their case.
    EXPECT_FALSE(permissions.allows("Main", "store|get"));
    // Without capabilities nothing is allowed.
    EXPECT_FALSE(Permissions().allows("main", "store|get"));
}

}  // namespace
}  // namespace deskview
