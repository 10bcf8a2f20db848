#include "remote_dispatch.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "log.hpp"
#include "menu_dispatch.hpp"
#include "remote_actions.hpp"
#include "tray_menu.hpp"

namespace murmel {

using deskview::ActionCall;
using deskview::ActionReply;
using deskview::ArgType;
using deskview::Json;

namespace {

constexpr const char* kLogSource = "murmel::remote";

// The calls on their way to the page, and those it has yet to answer.
class RemoteActionQueue {
  public:
    explicit RemoteActionQueue(deskview::App& app) : app_(app) {}

    void run(const ActionCall& call, ActionReply reply) {
        // Its reasons are in the interface language, as the page's are.
        auto checked = checked_call(call, get_current_lang(app_.state()) == "ko");
        if (!checked) {
            reply(checked.error().message);
            return;
        }
        const std::string& name = checked->name;
        if (name == "show") {
            present_main_window(app_);
            reply(std::nullopt);
        } else if (name == "toggle-window") {
            show_or_hide_main_window(app_);
            reply(std::nullopt);
        } else if (name == "quit") {
            reply(std::nullopt);
            app_.exit(0);
        } else {
            if (name == "preferences") present_main_window(app_);
            waiting_.push_back({next_id_++, std::move(*checked), std::move(reply)});
            send_waiting();
        }
    }

    void page_listens() {
        listening_ = true;
        send_waiting();
    }

    // A new document or a lost web process: what the old page was given goes unanswered.
    void page_gone() {
        listening_ = false;
        for (auto& [id, reply] : std::exchange(sent_, {}))
            reply("the page reloaded before it answered; try again");
    }

    deskview::Result<Json> done(std::uint64_t id, std::optional<std::string> refusal) {
        auto found = sent_.find(id);
        if (found == sent_.end())
            return deskview::make_error("no remote action waits as " + std::to_string(id));
        ActionReply reply = std::move(found->second);
        sent_.erase(found);
        reply(std::move(refusal));
        return Json(nullptr);
    }

  private:
    struct Waiting {
        std::uint64_t id;
        ActionCall call;
        ActionReply reply;
    };

    void send_waiting() {
        if (!listening_) return;
        for (auto& waiting : std::exchange(waiting_, {})) {
            sent_.emplace(waiting.id, std::move(waiting.reply));
            app_.emit_to(kMainWindow, kRemoteActionEvent,
                         {{"id", waiting.id},
                          {"name", waiting.call.name},
                          {"parameter", waiting.call.parameter}});
        }
    }

    deskview::App& app_;
    bool listening_ = false;
    std::uint64_t next_id_ = 1;
    std::deque<Waiting> waiting_;
    std::map<std::uint64_t, ActionReply> sent_;
};

std::shared_ptr<RemoteActionQueue> queue_of(deskview::App& app) {
    if (auto queue = app.state().try_get<RemoteActionQueue>()) return queue;
    auto queue = std::make_shared<RemoteActionQueue>(app);
    app.state().manage(queue);
    return queue;
}

deskview::Result<void> from_main_window(const deskview::Invocation& call) {
    if (call.window_label != kMainWindow)
        return deskview::make_error("only the main window runs remote actions");
    return {};
}

}  // namespace

void serve_remote_actions(deskview::App& app, deskview::SingleInstance& instance) {
    auto queue = queue_of(app);
    app.commands().add("remote_actions_listening", {},
                       [queue](const deskview::Invocation& call) -> deskview::Result<Json> {
                           if (auto allowed = from_main_window(call); !allowed)
                               return allowed.error();
                           queue->page_listens();
                           return Json(nullptr);
                       });
    app.commands().add(
        "remote_action_done", {{"id", ArgType::Integer}, {"refusal", ArgType::String, false}},
        [queue](const deskview::Invocation& call) -> deskview::Result<Json> {
            if (auto allowed = from_main_window(call); !allowed) return allowed.error();
            std::optional<std::string> refusal;
            if (call.args.contains("refusal")) refusal = call.args["refusal"].get<std::string>();
            return queue->done(call.args["id"].get<std::uint64_t>(), std::move(refusal));
        });
    instance.on_action([queue](const ActionCall& call, ActionReply reply) {
        queue->run(call, [name = call.name,
                          reply = std::move(reply)](std::optional<std::string> refusal) {
            if (refusal)
                deskview::log(deskview::LogLevel::Info, kLogSource, name + " refused: " + *refusal);
            reply(std::move(refusal));
        });
    });
}

void follow_remote_page(deskview::App& app) {
    if (deskview::Window* main = app.window(kMainWindow)) {
        main->on_page_event([queue = queue_of(app)](deskview::PageEvent) { queue->page_gone(); });
    }
}

void run_remote_action(deskview::App& app, const ActionCall& call) {
    queue_of(app)->run(call, [name = call.name](const std::optional<std::string>& refusal) {
        if (refusal)
            deskview::log(deskview::LogLevel::Warn, kLogSource, name + " refused: " + *refusal);
    });
}

}  // namespace murmel
