// The desktop's own dialog for choosing where to save a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"

namespace deskview {

struct SaveChoice {
    std::string title;
    std::string suggested_name;  // the file name the dialog starts with
    // Name shown and glob pattern ("CSV", "*.csv"), in the order the dialog offers them.
    std::vector<std::pair<std::string, std::string>> filters;
};

// Called once, on the main thread: the chosen path, or none when the dialog was cancelled.
using SaveChosen = std::function<void(std::optional<std::filesystem::path> path)>;

// Main thread. Shows GTK's native save chooser (the portal's where one runs, else GTK's own
// dialog) modal to the window of that label, asking before it replaces an existing file. An
// error, and done is not called, when there is no such window.
Result<void> choose_save_file(App& app, const std::string& window_label, const SaveChoice& choice,
                              SaveChosen done);

}  // namespace deskview
