// The claim without a session bus, where the lock file alone decides whether this start runs;
// on a session bus (when the run has one), the actions the primary serves.
#include "single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../core/tests/test_support.hpp"
#include "gobject_ptr.hpp"

namespace deskview {

// Claims the single-instance role in a prepared environment and checks the role, the summary and
// the answers callers get. Without a bus, the session bus address names a socket that does not
// exist, so the lock file in a temporary XDG_RUNTIME_DIR settles the outcome. The tests on the bus
// skip themselves when there is none, and use a name ending in the process id. Instance and caller
// share one process there, so calls are sent asynchronously and the main context is iterated until
// a callback marks the answer as arrived. GoogleTest finds PrintTo through the namespace of Role.
void PrintTo(SingleInstance::Role role, std::ostream* out) {
    // Indexed by the role's numeric value: the names must stand in the order of the enumerators,
    // and a role added without a name here would read past the end.
    constexpr const char* kNames[] = {"Primary", "HandedOver", "AlreadyRunning", "LockUnavailable"};
    *out << kNames[static_cast<int>(role)];
}

}  // namespace deskview

namespace {

namespace fs = std::filesystem;
using deskview::InstanceLock;
using deskview::SingleInstance;
using deskview::test_support::ScopedEnv;
using deskview::test_support::TempFolder;
using deskview::test_support::write_text;

// Also the stem of the lock file's name: with this identifier the file is app.murmel.test.lock in
// the runtime folder.
constexpr const char* kIdentifier = "app.murmel.test";
// The D-Bus error name a caller gets when its call itself is at fault: an unknown action, a
// parameter of the wrong type, or a value the application refuses.
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
using Role = SingleInstance::Role;

TEST(SingleInstance, WithoutABusTheLockFileDecides) {
    struct Case {
        std::string name;
        // Puts something at the lock path (in the runtime folder) or the runtime folder's path.
        std::function<void(const fs::path& runtime, const fs::path& lock, const fs::path& away)>
            prepare;
        Role role;
        std::vector<std::string> summary;  // parts of the summary, with "<lock>" for its path
    };
    // The two link cases differ in whether the target exists. Both must end as LockUnavailable, so
    // neither a usable target nor a dangling one makes a link acceptable as the lock.
    const std::vector<Case> cases{
        {"nothing", [](auto&, auto&, auto&) {}, Role::Primary, {"holds <lock>"}},
        {"a link to a file elsewhere",
         [](auto&, const fs::path& lock, const fs::path& away) {
             // The target must exist before the claim, otherwise this would be the same case as
             // the link to nothing.
             write_text(away, "");
             fs::create_symlink(away, lock);
         },
         Role::LockUnavailable,
         {"the lock file <lock> is a link", "this one does not run", "remove <lock>"}},
        {"a link to nothing",
         [](auto&, const fs::path& lock, const fs::path& away) { fs::create_symlink(away, lock); },
         Role::LockUnavailable,
         {"the lock file <lock> is a link", "remove <lock>"}},
        {"a folder",
         [](auto&, const fs::path& lock, auto&) { fs::create_directory(lock); },
         Role::LockUnavailable,
         {"cannot open the lock file <lock>", "remove <lock>"}},
        {"a runtime folder that is a file",
         [](const fs::path& runtime, auto&, auto&) {
             // The loop has already made the runtime folder, so it is taken away first and a file
             // put under the same name; no folder can then be created at that path.
             fs::remove(runtime);
             write_text(runtime, "");
         },
         Role::LockUnavailable,
         {"cannot create folder", "remove <lock>"}},
    };
    // Connecting to this address fails, even on a desktop that has a session bus. With a reachable
    // bus the lock file would not decide alone.
    ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/deskview-test-bus");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so a link or a lock file left by one case cannot change
        // the role of the next.
        TempFolder folder;
        const auto runtime = folder / "runtime";
        // Made before prepare runs, because most cases put their link or folder inside it.
        fs::create_directory(runtime);
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
        const auto lock = runtime / (std::string(kIdentifier) + ".lock");
        const auto away = folder / "elsewhere";
        c.prepare(runtime, lock, away);
        // Remembered rather than assumed false: the case with a link to a file creates the target
        // itself, and the check at the end is that the claim changed nothing there.
        const bool away_before = fs::exists(away);

        auto instance = SingleInstance::claim(kIdentifier);
        EXPECT_EQ(instance->role(), c.role) << instance->summary();
        EXPECT_NE(instance->summary().find("no D-Bus session bus"), std::string::npos);
        // Taken by value, since the placeholder is replaced in the copy while the table stays
        // const.
        for (std::string part : c.summary) {
            // The 6 below is the length of "<lock>". The part "holds <lock>" becomes "holds " and
            // the full path of this case's lock file, which is known only now that the temporary
            // folder exists.
            if (auto at = part.find("<lock>"); at != std::string::npos)
                part.replace(at, 6, lock.string());
            EXPECT_NE(instance->summary().find(part), std::string::npos)
                << "no \"" << part << "\" in: " << instance->summary();
        }
        // A link is never followed: nothing is created where it points.
        EXPECT_EQ(fs::exists(away), away_before);
    }
}

TEST(SingleInstance, AHeldLockEndsTheStartAsAlreadyRunning) {
    TempFolder folder;
    ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/deskview-test-bus");
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", folder.path().string());
    // Kept in a variable until the test ends: the lock has to be held still when claim runs below.
    auto held = InstanceLock::acquire(deskview::instance_lock_path(kIdentifier));
    // Two layers to check: that acquire did not fail, and that it came back with a lock. Without
    // both, the claim below would not meet a held lock.
    ASSERT_TRUE(held && held->has_value());

    auto instance = SingleInstance::claim(kIdentifier);
    EXPECT_EQ(instance->role(), Role::AlreadyRunning) << instance->summary();
    // With no bus there is no way to reach the instance that holds the lock, and the summary has
    // to tell the user so.
    EXPECT_NE(instance->summary().find("cannot be asked to show its window"), std::string::npos);
}

// ActivateAction as a later start or gapplication(1) sends it: (s name, av parameter, a{sv}).
struct Answer {
    // Ends the waiting loop of the caller, so it is set however the call went.
    bool done = false;
    std::string error;         // empty: applied
    std::string remote_error;  // the D-Bus error's name
};

// Completes a call started with g_dbus_connection_call. It runs while the caller iterates the main
// context, and data points at an Answer on the caller's stack, so the caller must not return
// before done is set.
void finish_call(GObject* bus, GAsyncResult* result, gpointer data) {
    auto& answer = *static_cast<Answer*>(data);
    deskview::GErrorPtr error;
    deskview::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, deskview::GErrorOut(error)));
    if (!reply) {
        // Null when the error did not come from the other side, a timeout for instance;
        // remote_error then stays empty. The string is newly allocated, hence the owning pointer.
        deskview::GCharPtr remote(g_dbus_error_get_remote_error(error.get()));
        if (remote) answer.remote_error = remote.get();
        answer.error = deskview::error_message(error);
    }
    // Reached on success and on failure alike; if the failure branch returned early, the caller
    // would wait forever.
    answer.done = true;
}

TEST(SingleInstanceOnTheBus, ActionsGetTheirParameterOfTheDeclaredTypeOrAnError) {
    deskview::GErrorPtr no_bus;
    deskview::GObjectPtr<GDBusConnection> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, deskview::GErrorOut(no_bus)));
    if (!bus) GTEST_SKIP() << "no session bus: " << deskview::error_message(no_bus);
    TempFolder folder;
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", folder.path().string());
    // The process id keeps test runs side by side from competing for one bus name. With process id
    // 4711 the name is app.murmel.test.actions4711.
    const std::string identifier = "app.murmel.test.actions" + std::to_string(getpid());
    // Each action with the GVariant type of its parameter: s a string, d a double, u an unsigned
    // 32-bit integer, a{ss} a dictionary of strings, and an empty text for no parameter.
    auto instance = SingleInstance::claim(identifier, {{"preset", "s"},
                                                       {"volume", "d"},
                                                       {"timer-start", "u"},
                                                       {"play", ""},
                                                       {"export", "a{ss}"}});
    ASSERT_EQ(instance->role(), Role::Primary) << instance->summary();
    std::vector<std::string> delivered;
    // The handler gives each kind of answer the table below expects: Refused reaches the caller as
    // InvalidArgs, Unanswered as Failed, and no failure as applied.
    instance->on_action(
        [&delivered](const deskview::ActionCall& call, const deskview::ActionReply& reply) {
            // The parameter is recorded as JSON text, so the string 'Study' gives preset "Study"
            // with its quotes, and a call without a parameter gives preset null.
            delivered.push_back(call.name + " " + call.parameter.dump());
            using Kind = deskview::ActionFailure::Kind;
            if (call.name == "preset" && call.parameter == "Nope")
                reply(deskview::ActionFailure{Kind::Refused, "no saved preset is named \"Nope\""});
            else if (call.name == "play")
                reply(deskview::ActionFailure{Kind::Unanswered, "reloading; try again"});
            else
                reply(std::nullopt);
        });

    struct Case {
        std::string name;
        const char* parameter;  // GVariant text, or null for none
        std::string delivered;  // empty: not delivered
        std::string error;      // empty: applied
        // Looked at only when error is not empty, so rows that expect success can leave it at the
        // default.
        std::string remote_error = kInvalidArgs;
    };
    // Not answered (tell the caller to try again) is no refusal (the caller's fault).
    const std::string failed = "org.freedesktop.DBus.Error.Failed";
    // Numbers are converted to the declared type where the value allows it: the int32 1 is
    // accepted for d and the int32 5 for u. Other mismatches are refused before the handler runs,
    // which the empty delivered column states. A missing parameter is still delivered, as null,
    // even when a type is declared.
    const std::vector<Case> cases{
        {"preset", "'Study'", "preset \"Study\"", ""},
        {"preset", "'Nope'", "preset \"Nope\"", "no saved preset is named \"Nope\""},
        {"preset", nullptr, "preset null", ""},  // the application says whether it needs one
        {"volume", "0.25", "volume 0.25", ""},
        {"volume", "1", "volume 1", ""},  // an int32, as gapplication reads 1
        {"timer-start", "int32 5", "timer-start 5", ""},
        {"play", nullptr, "play null", "reloading; try again", failed},
        {"volume", "'loud'", "", "the action volume takes a parameter of type d, not s"},
        {"play", "'now'", "", "the action play takes no parameter"},
        {"dance", nullptr, "", "unknown action \"dance\""},
        // Named texts come as an object, in their order.
        {"export", "{'what': 'focus', 'file': '/tmp/f.csv'}",
         "export {\"what\":\"focus\",\"file\":\"/tmp/f.csv\"}", ""},
        {"export", "{'what': <'focus'>}", "",
         "the action export takes a parameter of type a{ss}, not a{sv}"},
    };
    // The object path is the bus name with a slash in front and slashes for dots, so it must carry
    // the same process id as identifier.
    const std::string path =
        "/" + std::string("app/murmel/test/actions") + std::to_string(getpid());
    // Calls ActivateAction as gapplication does and waits for the answer.
    const auto activate = [&](const Case& c) {
        GVariantBuilder parameter;
        // The parameter travels as an array of variants holding at most one element; without a
        // parameter the array is sent empty.
        g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
        if (c.parameter)
            g_variant_builder_add(&parameter, "v",
                                  g_variant_parse(nullptr, c.parameter, nullptr, nullptr, nullptr));
        Answer answer;
        // Asynchronous because the instance lives in this process as well: a blocking call would
        // keep the main context from being iterated. g_variant_new consumes the builder, and the
        // null stands for an empty a{sv}. The timeout of 10000 ms turns a missing answer into an
        // error, so the loop below ends.
        g_dbus_connection_call(
            bus.get(), identifier.c_str(), path.c_str(), "org.freedesktop.Application",
            "ActivateAction", g_variant_new("(sava{sv})", c.name.c_str(), &parameter, nullptr),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, finish_call, &answer);
        while (!answer.done) g_main_context_iteration(nullptr, TRUE);
        return answer;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + (c.parameter ? c.parameter : "(none)"));
        // Emptied before each call, so that the comparison below sees the deliveries of this case
        // alone.
        delivered.clear();
        const Answer answer = activate(c);
        // Compares the whole list, so a call delivered twice fails just as one that was not
        // delivered or should not have been.
        EXPECT_EQ(delivered, c.delivered.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.delivered});
        if (c.error.empty()) {
            EXPECT_EQ(answer.error, "");
        } else {
            // A search rather than an equality, because GDBus puts "GDBus.Error:", the error's
            // name and a colon before the message.
            EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
            EXPECT_EQ(answer.remote_error, c.remote_error);
        }
    }

    // The application words the refusals in its own language.
    instance->word_refusals([](const deskview::CallRefusal& refusal) {
        // Puts every field of the refusal into the text, so one comparison covers them all. A
        // string given to volume yields "volume 3 ds": kind 3, declared type d, given type s.
        return refusal.action + " " + std::to_string(static_cast<int>(refusal.kind)) + " " +
               refusal.declared_type + refusal.given_type;
    });
    // Only name and parameter of these cases are used; the expected reason stands beside them. For
    // play the reason ends in a blank, as both types are empty when an action takes no parameter.
    const std::vector<std::pair<Case, std::string>> worded{
        {{"volume", "'loud'", "", ""}, "volume 3 ds"},
        {{"play", "'now'", "", ""}, "play 2 "},
        {{"dance", nullptr, "", ""}, "dance 0 "},
    };
    for (const auto& [c, reason] : worded) {
        SCOPED_TRACE("worded " + c.name);
        const Answer answer = activate(c);
        // Compared in full, prefix included, so the application's wording must replace the
        // built-in sentence and not be added to it.
        EXPECT_EQ(answer.error, "GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: " + reason);
    }
}

// A later start of the app hands its action over with RunAction, which answers with the text the
// command prints; a list of paths is a parameter too.
TEST(SingleInstanceOnTheBus, RunActionAnswersWithTheOutputOrHowTheActionFailed) {
    deskview::GErrorPtr no_bus;
    deskview::GObjectPtr<GDBusConnection> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, deskview::GErrorOut(no_bus)));
    if (!bus) GTEST_SKIP() << "no session bus: " << deskview::error_message(no_bus);
    TempFolder folder;
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", folder.path().string());
    const std::string identifier = "app.murmel.test.output" + std::to_string(getpid());
    // The type as is an array of strings, here the paths to import.
    auto instance = SingleInstance::claim(identifier, {{"import", "as"}, {"play", ""}});
    ASSERT_EQ(instance->role(), Role::Primary) << instance->summary();
    instance->on_action([](const deskview::ActionCall& call, const deskview::ActionReply& reply) {
        // The three branches are the three ends the test looks for: applied without output,
        // applied with a text to print, and failed with a text.
        if (call.name == "play") {
            reply(std::nullopt);
        } else if (call.parameter.size() == 2) {
            reply(deskview::ActionOutcome::applied("Added " + call.parameter.dump() + "\n"));
        } else {
            reply(deskview::ActionFailure{deskview::ActionFailure::Kind::Failed,
                                          "x.mp3: not audio\n"});
        }
    });
    const std::string path = "/app/murmel/test/output" + std::to_string(getpid());
    // Returns the printed text, or the error message if the call failed; error receives the D-Bus
    // error name, and stays empty on success.
    const auto run = [&](const char* name, const char* parameter, std::string& error) {
        GVariantBuilder given;
        g_variant_builder_init(&given, G_VARIANT_TYPE("av"));
        if (parameter)
            g_variant_builder_add(&given, "v",
                                  g_variant_parse(nullptr, parameter, nullptr, nullptr, nullptr));
        // Three states in one: not set while the call is under way, set to null when it failed,
        // set to a value when it was answered.
        std::optional<deskview::GVariantPtr> reply;
        deskview::GErrorPtr failure;
        g_dbus_connection_call(
            bus.get(), identifier.c_str(), path.c_str(), "app.deskview.Instance", "RunAction",
            g_variant_new("(sava{sv})", name, &given, nullptr), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the pair allocated with new at the call, so it is freed on every
                // path. The callback must be a plain function pointer and cannot capture, which is
                // why the two addresses travel through data.
                std::unique_ptr<
                    std::pair<std::optional<deskview::GVariantPtr>*, deskview::GErrorPtr*>>
                    out(static_cast<
                        std::pair<std::optional<deskview::GVariantPtr>*, deskview::GErrorPtr*>*>(
                        data));
                // The error is stored here, before reply is set, so whoever sees reply set can
                // read failure.
                deskview::GVariantPtr value(g_dbus_connection_call_finish(
                    G_DBUS_CONNECTION(source), result, deskview::GErrorOut(*out->second)));
                // Emplaced even when value is null: this is what ends the loop in run.
                out->first->emplace(std::move(value));
            },
            new std::pair<std::optional<deskview::GVariantPtr>*, deskview::GErrorPtr*>(&reply,
                                                                                       &failure));
        while (!reply) g_main_context_iteration(nullptr, TRUE);
        // The same string is passed to several calls; without this, a success after a failure
        // would still show the old name.
        error.clear();
        if (!*reply) {
            deskview::GCharPtr remote(g_dbus_error_get_remote_error(failure.get()));
            error = remote ? remote.get() : "";
            return std::string(deskview::error_message(failure));
        }
        // The format &s lends a pointer into reply instead of copying, so the text is copied into
        // a std::string before reply goes out of scope.
        const gchar* output = nullptr;
        g_variant_get(reply->get(), "(&s)", &output);
        return std::string(output);
    };
    std::string error;
    EXPECT_EQ(run("import", "['/m/a.wav', '/m/b c.wav']", error),
              "Added [\"/m/a.wav\",\"/m/b c.wav\"]\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(run("play", nullptr, error), "");
    EXPECT_EQ(error, "");
    // One path makes a list of size 1, which sends the handler into its failing branch.
    EXPECT_NE(run("import", "['/m/x.mp3']", error).find("x.mp3: not audio"), std::string::npos);
    EXPECT_EQ(error, "app.deskview.Error.ActionFailed");
    // A lone string where a list of strings is declared; the returned message does not matter,
    // only the error name.
    run("import", "'/m/one.wav'", error);
    EXPECT_EQ(error, kInvalidArgs) << "a list is no string";
}

// Counts the ActivateAction calls that reach it and answers none: a hung instance.
GDBusMessage* swallow_actions(GDBusConnection* /*bus*/, GDBusMessage* message, gboolean incoming,
                              gpointer calls) {
    const char* member = g_dbus_message_get_member(message);
    // Returning the message passes it on unchanged. Replies carry no member name, and g_strcmp0
    // accepts the null.
    if (!incoming ||
        (g_strcmp0(member, "ActivateAction") != 0 && g_strcmp0(member, "RunAction") != 0))
        return message;
    // GDBus runs filters on its own worker thread while the test reads the count, hence the
    // atomic.
    ++*static_cast<std::atomic<int>*>(calls);
    // A filter owns the message it is given: to drop it, it must release it and return null.
    g_object_unref(message);
    return nullptr;
}

TEST(SingleInstanceOnTheBus, AnActionTheOwnerDoesNotAnswerIsSentOnceAndEndsUnanswered) {
    deskview::GErrorPtr error;
    deskview::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, deskview::GErrorOut(error)));
    if (!address) GTEST_SKIP() << "no session bus: " << deskview::error_message(error);
    // A private connection rather than the shared one from g_bus_get_sync, so the hung owner is a
    // separate peer on the bus with its own filter.
    deskview::GObjectPtr<GDBusConnection> hung(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, deskview::GErrorOut(error)));
    if (!hung) GTEST_SKIP() << "no session bus: " << deskview::error_message(error);
    std::atomic<int> calls = 0;
    // In place before the name is requested, so no action sent to the name can get past the count.
    const guint filter = g_dbus_connection_add_filter(hung.get(), swallow_actions, &calls, nullptr);
    const std::string identifier = "app.murmel.test.hung" + std::to_string(getpid());
    deskview::GVariantPtr owned(g_dbus_connection_call_sync(
        hung.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", identifier.c_str(), 4U), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, deskview::GErrorOut(error)));
    ASSERT_TRUE(owned) << deskview::error_message(error);
    // The hung instance also holds the lock, as a running one does.
    TempFolder folder;
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", folder.path().string());
    auto held = InstanceLock::acquire(deskview::instance_lock_path(identifier));
    ASSERT_TRUE(held && held->has_value());

    // The third argument is the action this start wants carried out; it is to be handed to the
    // owner of the name, which will not answer.
    auto instance =
        SingleInstance::claim(identifier, {{"next", ""}}, deskview::ActionCall{"next", nullptr});
    // The filter holds the address of calls, which is destroyed before the connection is, so it
    // has to go before the test ends.
    g_dbus_connection_remove_filter(hung.get(), filter);

    EXPECT_EQ(instance->role(), Role::AlreadyRunning) << instance->summary();
    ASSERT_TRUE(instance->handover_failure());
    EXPECT_EQ(instance->handover_failure()->kind, deskview::ActionFailure::Kind::Unanswered);
    // The filter counts ActivateAction and RunAction together, so trying the other method after
    // the first went unanswered would give 2. A hung owner might still carry out both.
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
