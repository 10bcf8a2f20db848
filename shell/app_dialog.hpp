// The shell's own message dialogs: a frameless window showing the /dialog page, which fetches
// its texts with dialog_content and answers with dialog_respond.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app.hpp"
#include "command_router.hpp"
#include "json.hpp"
#include "result.hpp"

namespace murmel {

struct DialogContent {
    std::string title;
    std::string message;
    std::string kind;  // "update", "error", "success"; anything else shows a check mark
    std::string confirm;
    std::optional<std::string> cancel;  // no second button when absent
};

deskview::Json to_json(const DialogContent& content);

// Pending dialogs by window label. An entry lives from registration until the dialog is
// answered, its window is destroyed, or its window could not be created; dropping the entry
// without an answer wakes the caller with false.
class DialogState {
  public:
    std::future<bool> add(const std::string& label, DialogContent content);
    deskview::Result<DialogContent> content(const std::string& label) const;
    // Delivers the answer; an unknown label is not an error.
    void respond(const std::string& label, bool confirmed);
    void remove(const std::string& label);

  private:
    struct Entry {
        DialogContent content;
        std::promise<bool> answer;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> pending_;
};

// Labels "dialog-1", "dialog-2", ...: never reused within a process.
extern std::atomic<std::uint64_t> NEXT_ID;
std::string next_dialog_label();

// Shows a dialog and blocks the calling thread until it is answered: true only when the user
// confirmed. Every failure gives false. Call it from a blocking-pool task, never from the
// main thread.
bool show(deskview::App& app, DialogContent content);

// Registers dialog_content and dialog_respond.
void register_dialog_commands(deskview::App& app);

}  // namespace murmel
