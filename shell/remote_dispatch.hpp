// Runs the actions other programs ask of the running app: the window's own (show,
// toggle-window, quit) in the shell, the rest in the main window's page, whose answer becomes
// the reply. Calls wait while the page is not listening yet (loading, or reloading).
#pragma once

#include "app.hpp"
#include "single_instance.hpp"

namespace murmel {

// The page's side: "remote-action" {id, name, parameter} to the main window, and
// remote_actions_listening / remote_action_done {id, refusal?} from it.
inline constexpr char kRemoteActionEvent[] = "remote-action";

// Takes the instance's action calls and registers the page's commands. Main thread, before
// the app runs.
void serve_remote_actions(deskview::App& app, deskview::SingleInstance& instance);
// Follows the main window's page, once the windows exist: a new document listens afresh.
void follow_remote_page(deskview::App& app);

// Runs call as if it had come over the bus (a start with an action and no instance running);
// a refusal is logged.
void run_remote_action(deskview::App& app, const deskview::ActionCall& call);

}  // namespace murmel
