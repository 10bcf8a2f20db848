// The ways to the history export: the `export` action (`murmel export ...` and the bus) and
// the page's history_export command, which asks where to save with the desktop's chooser.
#pragma once

#include <string>
#include <vector>

#include "app.hpp"
#include "json.hpp"
#include "result.hpp"

namespace murmel {

// One line on how `murmel export` is called.
std::string export_usage(bool korean);

// The command line after `export` as the action's parameter {what, format, file}, the file
// made absolute against the working directory; or a reason ending in the usage line.
deskview::Result<deskview::Json> export_parameter_of(const std::vector<std::string>& arguments,
                                                     bool korean);

// The parameter as it came over the bus, or why the action cannot take it.
deskview::Result<deskview::Json> checked_export_parameter(const deskview::Json& parameter,
                                                          bool korean);

// Writes the export the checked parameter asks for, off the main thread; done gets a reason
// in the interface language when it could not be written. Main thread.
void run_export_action(deskview::App& app, const deskview::Json& parameter, bool korean,
                       std::function<void(std::optional<std::string> failure)> done);

// With no Murmel running: the export straight from the data folder of identifier, without a
// window. The exit status: 0 written, 2 with the reason on standard error.
int export_without_app(const std::string& identifier, const deskview::Json& parameter, bool korean);

// history_export {what: "focus"|"listening", title} from the main window: the save chooser,
// then the export in the format of the chosen name (.json, else CSV). Answers
// {cancelled: true} or {file, format, sessions}.
void register_history_export_command(deskview::App& app);

}  // namespace murmel
