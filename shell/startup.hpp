// Assembly of the application and the startup routine that runs once the windows exist.
#pragma once

#include "app.hpp"

namespace murmel {

// Top centre of the monitor, 25 physical pixels below its top edge. The halving truncates
// toward zero, as signed integer division does.
deskview::PhysicalPosition top_centre(const deskview::Monitor& monitor,
                                      deskview::PhysicalSize outer_size);

// Builds and runs the application; returns the process exit status.
int run_app();

}  // namespace murmel
