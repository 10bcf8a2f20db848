// Desktop notifications through the session's notification server.
#pragma once

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// notifications|notify {tag, summary, body, actions?: [{id, label}]}: shows a notification on
// org.freedesktop.Notifications without waiting for the server. Each notification replaces the
// last one of the same tag. Actions are offered only when the server announces the "actions"
// capability; a chosen one reaches the calling window's page as the event
// "deskview://notification" {tag, action}, a closed notification as {tag, closed: true}, and
// a click on the notification itself shows and focuses that window. Without a server nothing
// fails: the log says once why notifications are off.
Result<Operations> install_notifications(App& app);

}  // namespace deskview
