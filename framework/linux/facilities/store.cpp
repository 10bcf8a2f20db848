// The key-value store facility: store|... operations over one StoreManager in the data folder.
#include "../../core/store.hpp"

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "../../core/log.hpp"
#include "../../core/xdg_dirs.hpp"
#include "app.hpp"
#include "store_facility.hpp"

namespace deskview {
namespace {

// Auto-saves run on the main loop: a save is one small file, and the main thread is where the
// changes come from.
void schedule_on_main_loop(std::chrono::milliseconds delay, std::function<void()> task) {
    using Task = std::function<void()>;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// Records a journal holds before they are written into the file: the file's write grows with
// the list, the journal's replay at the next launch with these.
constexpr std::size_t kRecordsBeforeFold = 64;
constexpr std::chrono::milliseconds kFoldDelay{2000};

void report_fold(const Result<void>& saved) {
    if (!saved) log(LogLevel::Error, "store", saved.error().message);
}

using StoreOp = std::function<Result<Json>(Store& store, Json& args)>;

// store|append's optional "match" (the field that names a record, "id" when absent) and "at"
// ("front", the default, or "end": where a record with a new name goes).
Result<Placement> placement_of(const Json& args) {
    Placement placement;
    // An optional argument may also be given as null.
    if (auto match = args.find("match"); match != args.end() && !match->is_null()) {
        if (match->get_ref<const std::string&>().empty()) return make_error("`match` is empty");
        placement.match = match->get<std::string>();
    }
    if (auto at = args.find("at"); at != args.end() && !at->is_null()) {
        if (*at == "end") {
            placement.new_at = Placement::NewAt::End;
        } else if (*at != "front") {
            return make_error("`at` is \"front\" or \"end\", not " + at->dump());
        }
    }
    return placement;
}

}  // namespace

Result<Operations> install_store(App& app) {
    const OperationsRecorder recorder(app.commands());
    auto manager = std::make_shared<StoreManager>(xdg_data_home() / app.config().identifier,
                                                  schedule_on_main_loop);
    if (!app.state().manage(manager)) manager = app.state().get<StoreManager>();
    // Auto-save timers that are still pending when the loop ends never fire.
    app.on_exit([manager] { manager->flush_all(); });

    const ArgSpec name{"name", ArgType::String};
    const ArgSpec key{"key", ArgType::String};
    const auto add = [&app, manager](const std::string& operation, std::vector<ArgSpec> args,
                                     StoreOp op) {
        app.commands().add_facility(
            operation, std::move(args),
            [manager, op = std::move(op)](Invocation&& call) -> Result<Json> {
                auto store = manager->open(call.args["name"].get<std::string>());
                if (!store) return store.error();
                return op(**store, call.args);
            });
    };
    const auto text = [](const Json& args, const char* field) {
        return args[field].get<std::string>();
    };

    add("store|load", {name}, [](Store&, Json&) { return Result<Json>(nullptr); });
    // The value is taken now, in the order of the calls; its text is written on a worker (for a
    // long history that is most of the reply's cost, and every window's frames wait for the
    // main thread).
    app.commands().add_facility_async(
        "store|get", {name, key}, [&app, manager](Invocation&& call, Reply reply) {
            auto store = manager->open(call.args["name"].get<std::string>());
            if (!store) {
                reply(store.error());
                return;
            }
            app.runtime().spawn([value = (*store)->get(call.args["key"].get<std::string>()),
                                 reply = std::move(reply)]() mutable { reply(std::move(value)); });
        });
    add("store|set", {name, key, {"value", ArgType::Any}},
        [text, runtime = &app.runtime()](Store& store, Json& args) {
            // The replaced value is freed on a worker: for a long history that takes as long
            // as the parse, and the page's reply need not wait for it.
            Json replaced = store.set(text(args, "key"), std::move(args["value"]));
            runtime->spawn([replaced = std::move(replaced)]() mutable { replaced = nullptr; });
            return Result<Json>(nullptr);
        });
    add("store|has", {name, key},
        [text](Store& store, Json& args) { return Result<Json>(store.has(text(args, "key"))); });
    add("store|delete", {name, key},
        [text](Store& store, Json& args) { return Result<Json>(store.remove(text(args, "key"))); });
    add("store|clear", {name}, [](Store& store, Json&) {
        store.clear();
        return Result<Json>(nullptr);
    });
    add("store|reset", {name}, [](Store& store, Json&) {
        store.reset();
        return Result<Json>(nullptr);
    });
    add("store|keys", {name}, [](Store& store, Json&) { return Result<Json>(store.keys()); });
    add("store|values", {name}, [](Store& store, Json&) { return Result<Json>(store.values()); });
    add("store|entries", {name}, [](Store& store, Json&) { return Result<Json>(store.entries()); });
    add("store|length", {name}, [](Store& store, Json&) { return Result<Json>(store.length()); });
    add("store|reload", {name}, [](Store& store, Json&) { return null_or_error(store.reload()); });
    // The disk work of a save (serialise, write, fsync, rename) runs off the main thread; the
    // answer, success or the error, comes back on it. Saves of one store take turns, and each
    // writes the values as they are when its turn comes, so an older state never lands last.
    app.commands().add_facility_async(
        "store|save", {name}, [&app, manager](Invocation&& call, Reply reply) {
            auto store = manager->open(call.args["name"].get<std::string>());
            if (!store) {
                reply(store.error());
                return;
            }
            app.runtime().spawn_blocking(
                [&app, store = std::move(*store), reply = std::move(reply)] {
                    Result<Json> saved = null_or_error(store->save());
                    app.run_on_main([reply, saved = std::move(saved)] { reply(saved); });
                });
        });
    // A record goes to the store's journal on a worker and is answered once it is synced.
    // The journal is folded into the file on a worker too: after so many records, and a while
    // after a record, so that programs reading the file soon see what was added.
    auto fold_pending = std::make_shared<std::set<std::string, std::less<>>>();
    app.commands().add_facility_async(
        "store|append",
        {name,
         key,
         {"record", ArgType::Any},
         {"match", ArgType::String, false},
         {"at", ArgType::String, false}},
        [&app, manager, fold_pending](Invocation&& call, Reply reply) {
            auto placement = placement_of(call.args);
            if (!placement) {
                reply(placement.error());
                return;
            }
            auto store = manager->open(call.args["name"].get<std::string>());
            if (!store) {
                reply(store.error());
                return;
            }
            if (fold_pending->insert(call.args["name"].get<std::string>()).second) {
                schedule_on_main_loop(kFoldDelay, [&app, fold_pending, store = *store,
                                                   name = call.args["name"].get<std::string>()] {
                    fold_pending->erase(name);
                    app.runtime().spawn_blocking([store] { report_fold(store->save()); });
                });
            }
            app.runtime().spawn_blocking(
                [&app, store = std::move(*store), key = call.args["key"].get<std::string>(),
                 record = std::move(call.args["record"]), placement = std::move(*placement),
                 reply = std::move(reply)]() mutable {
                    Result<Json> appended =
                        null_or_error(store->append(key, std::move(record), placement));
                    const bool fold = appended && store->journal_records() >= kRecordsBeforeFold;
                    app.run_on_main([reply, appended = std::move(appended)] { reply(appended); });
                    if (fold) report_fold(store->save());
                });
        });
    return recorder.added();
}

}  // namespace deskview
