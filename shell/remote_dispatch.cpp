/*
 * Carries out remote actions, from the bus or from the command that started the app, and reports
 * the outcome to the caller. Both ways share one RemoteActionQueue in the app state. Window,
 * export, import and quit actions are done in the shell; the others wait until the main page says
 * it listens, then go to it as events with an id. The reply is kept under that id until the page
 * answers, the time limit passes or the page goes away, and it is taken out before it is called,
 * so only the first of these answers.
 */
#include "remote_dispatch.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "history_export_actions.hpp"
#include "log.hpp"
#include "menu_dispatch.hpp"
#include "remote_actions.hpp"
#include "sounds_facility.hpp"
#include "tray_menu.hpp"

namespace murmel {

using deskview::ActionCall;
using deskview::ActionFailure;
using deskview::ActionOutcome;
using deskview::ActionReply;
using deskview::ArgType;
using deskview::Json;

namespace {

constexpr const char* kLogSource = "murmel::remote";
// A page that has not answered by then is taken as hung; callers are told well before their
// own call times out.
constexpr std::chrono::milliseconds kPageAnswerTimeout{8000};

ActionFailure refused(std::string reason) {
    return {ActionFailure::Kind::Refused, std::move(reason)};
}

// The calls on their way to the page, and those it has yet to answer.
class RemoteActionQueue : public std::enable_shared_from_this<RemoteActionQueue> {
  public:
    explicit RemoteActionQueue(deskview::App& app) : app_(app) {}

    // The check comes first, so a refused call leaves no trace: no window is shown and nothing is
    // queued.
    void run(const ActionCall& call, ActionReply reply) {
        // Its reasons are in the interface language, as the page's are.
        auto checked = checked_call(call, korean());
        if (!checked) {
            reply(refused(checked.error().message));
            return;
        }
        // This refers into checked, so it must not be read once the call has been moved into the
        // queue below.
        const std::string& name = checked->name;
        if (name == "show") {
            present_main_window(app_);
            reply(std::nullopt);
        } else if (name == "toggle-window") {
            show_or_hide_main_window(app_);
            reply(std::nullopt);
        } else if (name == "export") {
            // Made from the stored files: no page needs to be there, however long the history.
            run_export_action(app_, checked->parameter, korean(),
                              [reply = std::move(reply)](std::optional<std::string> failure) {
                                  if (failure) {
                                      reply(refused(std::move(*failure)));
                                  } else {
                                      reply(std::nullopt);
                                  }
                              });
        } else if (name == "quit") {
            // Answered before the exit is requested, while the app is still there to send the
            // reply.
            reply(std::nullopt);
            app_.exit(0);
        } else if (name == "import") {
            run_import(checked->parameter, std::move(reply));
        } else {
            // The window is shown at once, even if the page is not ready; the section follows when
            // the call is sent.
            if (name == "preferences") present_main_window(app_);
            waiting_.push_back({next_id_++, std::move(*checked), std::move(reply)});
            send_waiting();
        }
    }

    // The interface's language, which every reason is worded in.
    bool korean() const { return get_current_lang(app_.state()) == "ko"; }

    // Needed again after every page_gone. Calls that came in meanwhile are sent now, in the order
    // of their arrival.
    void page_listens() {
        listening_ = true;
        send_waiting();
    }

    // A new document or a lost web process: what the old page was given goes unanswered.
    void page_gone() {
        listening_ = false;
        // sent_ is emptied before the replies run, so a reply that changes it cannot upset the
        // loop. Calls still in waiting_ were not given to the old page and stay for the next one.
        for (auto& [id, reply] : std::exchange(sent_, {}))
            reply(ActionFailure{ActionFailure::Kind::Unanswered,
                                unanswered_reason(Unanswered::PageReloaded, korean())});
    }

    // No refusal means the page applied the action. An id is unknown when its call has already
    // timed out or the page was replaced meanwhile; the page then gets an error and the caller
    // hears nothing more.
    deskview::Result<Json> done(std::uint64_t id, std::optional<std::string> refusal) {
        auto found = sent_.find(id);
        if (found == sent_.end())
            return deskview::make_error("no remote action waits as " + std::to_string(id));
        ActionReply reply = std::move(found->second);
        sent_.erase(found);
        if (refusal)
            reply(refused(std::move(*refusal)));
        else
            reply(std::nullopt);
        return Json(nullptr);
    }

  private:
    // The shell imports itself: the same import as Preferences', its report as the output.
    void run_import(const Json& paths, ActionReply reply) {
        // From the event loop on: a start to run the import gets here before the facilities
        // are installed.
        app_.run_after(std::chrono::milliseconds(0), [this, paths, reply = std::move(reply)] {
            // The callback gets a copy of reply because the original is still needed below if the
            // import does not start.
            auto started = deskview::import_own_sounds(
                app_, paths.get<std::vector<std::string>>(),
                [reply, korean = korean()](const Json& report) {
                    const std::string text = import_report_text(report, korean);
                    // Failed is kept for imports that added nothing and had failures. One sound
                    // added and one failed still counts as applied, with the failure named in the
                    // text.
                    if (report["added"].empty() && !report["failed"].empty()) {
                        reply(ActionFailure{ActionFailure::Kind::Failed, text});
                    } else {
                        reply(ActionOutcome::applied(text));
                    }
                });
            if (!started) reply(refused(started.error().message));
        });
    }

    // A call the page has not been given yet. Once it is sent, only its id and reply are kept.
    struct Waiting {
        std::uint64_t id;
        ActionCall call;
        ActionReply reply;
    };

    void send_waiting() {
        if (!listening_) return;
        for (auto& waiting : std::exchange(waiting_, {})) {
            // The reply is stored before the event goes out, so an answer finds its id however
            // soon it comes.
            sent_.emplace(waiting.id, std::move(waiting.reply));
            // The limit runs from the sending, so waiting for a page to start does not use it up.
            // The timer is not cancelled by an answer, and its weak pointer does not keep the
            // queue alive.
            app_.run_after(kPageAnswerTimeout, [self = weak_from_this(), id = waiting.id] {
                if (auto queue = self.lock()) queue->unanswered(id);
            });
            app_.emit_to(kMainWindow, kRemoteActionEvent,
                         {{"id", waiting.id},
                          {"name", waiting.call.name},
                          {"parameter", waiting.call.parameter}});
        }
    }

    // The page may still run it later: the caller learns it was not answered, not refused.
    void unanswered(std::uint64_t id) {
        auto found = sent_.find(id);
        // The usual case: the call was answered before its timer ran out.
        if (found == sent_.end()) return;
        ActionReply reply = std::move(found->second);
        sent_.erase(found);
        reply(ActionFailure{ActionFailure::Kind::Unanswered,
                            unanswered_reason(Unanswered::PageSilent, korean())});
    }

    deskview::App& app_;
    bool listening_ = false;
    // Goes on counting across page reloads, so a late answer or an old timer cannot hit a newer
    // call.
    std::uint64_t next_id_ = 1;
    std::deque<Waiting> waiting_;
    std::map<std::uint64_t, ActionReply> sent_;
};

// Creates the queue on first use, so the functions below share one whichever of them is called
// first.
std::shared_ptr<RemoteActionQueue> queue_of(deskview::App& app) {
    if (auto queue = app.state().try_get<RemoteActionQueue>()) return queue;
    auto queue = std::make_shared<RemoteActionQueue>(app);
    app.state().manage(queue);
    return queue;
}

// Without this check another window could mark the queue as listening, or answer a call, in place
// of the main page.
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
            // Left unset when the page sends no refusal, which done takes as success.
            if (call.args.contains("refusal")) refusal = call.args["refusal"].get<std::string>();
            return queue->done(call.args["id"].get<std::uint64_t>(), std::move(refusal));
        });
    instance.word_refusals([weak = std::weak_ptr(queue)](const deskview::CallRefusal& refusal) {
        const auto queue = weak.lock();
        // If the queue is gone the language cannot be asked for, and the reason is in English.
        return call_refusal_reason(refusal, queue && queue->korean());
    });
    instance.on_action([queue](const ActionCall& call, ActionReply reply) {
        // The reply is wrapped so that failures are logged before they are passed on. The name is
        // copied because call is only a reference and the answer may come later.
        queue->run(call,
                   [name = shortened(call.name), reply = std::move(reply)](ActionOutcome outcome) {
                       if (outcome.failure)
                           deskview::log(deskview::LogLevel::Info, kLogSource,
                                         name + " not done: " + outcome.failure->message);
                       reply(std::move(outcome));
                   });
    });
}

// Any page event counts as the loss of the page. The main window has to exist already, otherwise
// nothing is followed.
void follow_remote_page(deskview::App& app) {
    if (deskview::Window* main = app.window(kMainWindow)) {
        main->on_page_event([queue = queue_of(app)](deskview::PageEvent) { queue->page_gone(); });
    }
}

// Uses the same queue as bus calls, so an action given at the start also waits for the page.
void run_remote_action(deskview::App& app, const ActionCall& call) {
    queue_of(app)->run(call, [name = shortened(call.name)](const ActionOutcome& outcome) {
        // A start to run an action has the terminal of its command: an import's report is for
        // its user.
        if (!outcome.output.empty()) std::cout << outcome.output << std::flush;
        if (outcome.failure) {
            // Only an import ends as Failed; its message is the report, whose lines bring their
            // own newlines. Other failures go to the log alone.
            if (outcome.failure->kind == ActionFailure::Kind::Failed)
                std::cerr << outcome.failure->message << std::flush;
            deskview::log(deskview::LogLevel::Warn, kLogSource,
                          name + " not done: " + outcome.failure->message);
        }
    });
}

}  // namespace murmel
