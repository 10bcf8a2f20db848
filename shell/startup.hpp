// Assembly of the application and the startup routine that runs once the windows exist.
#pragma once

#include <string>
#include <vector>

#include "app.hpp"

namespace murmel {

// Top centre of the monitor, 25 physical pixels below its top edge. The halving truncates
// toward zero, as signed integer division does.
deskview::PhysicalPosition top_centre(const deskview::Monitor& monitor,
                                      deskview::PhysicalSize outer_size);

// Builds and runs the application, or hands over to the instance already running; returns
// the process exit status. The arguments are an action for the running instance (see
// remote_actions.hpp), --help or --version; other options are logged and ignored.
int run_app(const std::vector<std::string>& arguments);

}  // namespace murmel
