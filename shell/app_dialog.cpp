/*
 * Asks the user a question in a separate window while the calling thread blocks on a future.
 * show() registers the content under a fresh label, then has the main thread open a window with
 * that same label. The page's two commands find their entry by the calling window's label, so a
 * page reaches only its own dialog. The waiting thread and the command handlers share DialogState,
 * whose mutex guards the map.
 */
#include "app_dialog.hpp"

#include "log.hpp"

namespace murmel {

using deskview::Json;

// Atomic because several threads may be inside show() at once.
std::atomic<std::uint64_t> NEXT_ID{1};

Json to_json(const DialogContent& content) {
    Json json = Json::object();
    json["title"] = content.title;
    json["message"] = content.message;
    json["kind"] = content.kind;
    json["confirm"] = content.confirm;
    json["cancel"] = content.cancel ? Json(*content.cancel) : Json(nullptr);
    return json;
}

std::future<bool> DialogState::add(const std::string& label, DialogContent content) {
    std::lock_guard lock(mutex_);
    // A label that is still pending loses its old entry here, which wakes the earlier waiter with
    // false.
    auto [it, inserted] = pending_.insert_or_assign(label, Entry{std::move(content), {}});
    return it->second.answer.get_future();
}

deskview::Result<DialogContent> DialogState::content(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(label);
    if (it == pending_.end()) return deskview::make_error("Dialog not found");
    // Returns a copy made under the lock, so it stays valid after the entry is erased.
    return it->second.content;
}

void DialogState::respond(const std::string& label, bool confirmed) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(label);
    if (it == pending_.end()) return;
    // The value must be set before the erase, which would otherwise destroy an unanswered promise.
    // A second response then finds no entry, so set_value cannot run twice.
    it->second.answer.set_value(confirmed);
    pending_.erase(it);
}

void DialogState::remove(const std::string& label) {
    std::lock_guard lock(mutex_);
    // Destroying an unset promise makes get() throw broken_promise, which show() turns into false.
    // After respond() this finds nothing and has no effect.
    pending_.erase(label);
}

std::string next_dialog_label() {
    return "dialog-" + std::to_string(NEXT_ID.fetch_add(1));
}

namespace {

deskview::WindowConfig dialog_window(const std::string& label, const std::string& title) {
    deskview::WindowConfig window;
    window.label = label;
    window.path = "/dialog";
    window.title = title;
    window.size = {396, 296};
    window.center = true;
    window.resizable = false;
    window.decorations = false;
    window.transparent = true;
    window.shadow = false;
    window.always_on_top = true;
    window.skip_taskbar = true;
    return window;
}

// Main thread: the window for a registered dialog, or the entry dropped when it cannot exist.
void open_dialog_window(deskview::App& app, const std::string& label, const std::string& title) {
    auto dialogs = app.state().get<DialogState>();
    auto window = app.create_window(dialog_window(label, title));
    if (!window) {
        deskview::log(deskview::LogLevel::Error, "app_lib::app_dialog",
                      "Unable to open dialog: " + window.error().message);
        // Without this the thread in show() would wait forever, as no window exists to answer or
        // be destroyed.
        dialogs->remove(label);
        return;
    }
    (*window)->on_destroyed([dialogs, label] { dialogs->remove(label); });
    (void)(*window)->set_focus();
}

}  // namespace

bool show(deskview::App& app, DialogContent content) {
    const std::string label = next_dialog_label();
    // Copied first because content is moved away below.
    const std::string title = content.title;
    auto dialogs = app.state().get<DialogState>();
    // Registered before the window is requested, so the page finds its content however early it
    // asks.
    std::future<bool> answer = dialogs->add(label, std::move(content));
    if (!app.run_on_main([&app, label, title] { open_dialog_window(app, label, title); })) {
        dialogs->remove(label);
        return false;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;  // the entry went away without an answer
    }
}

void register_dialog_commands(deskview::App& app) {
    auto dialogs = app.state().get<DialogState>();
    app.commands().add("dialog_content", {},
                       [dialogs](const deskview::Invocation& call) -> deskview::Result<Json> {
                           auto content = dialogs->content(call.window_label);
                           if (!content) return content.error();
                           return to_json(*content);
                       });
    app.commands().add(
        "dialog_respond", {{"confirmed", deskview::ArgType::Boolean}},
        [dialogs, &app](const deskview::Invocation& call) -> deskview::Result<Json> {
            // Answer before closing: destroying the window removes the entry, and a confirmed
            // dialog would then be reported as false.
            dialogs->respond(call.window_label, call.args["confirmed"].get<bool>());
            deskview::Window* window = app.window(call.window_label);
            if (!window) return deskview::make_error("window " + call.window_label + " not found");
            if (auto closed = window->close(); !closed) return closed.error();
            return Json(nullptr);
        });
}

}  // namespace murmel
