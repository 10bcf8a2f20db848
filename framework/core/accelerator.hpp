// Accelerator texts as pages write them ("CmdOrCtrl+Shift+Space") and their GTK form.
#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace deskview {

struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;  // a GDK key name: "space", "comma", "P", "F5", ...
};

// Modifiers: CommandOrControl, CmdOrCtrl, Control, Ctrl, Command, Cmd, Super, Meta, Shift,
// Alt, Option (case-insensitive); then exactly one key. Cmd maps to Control on Linux.
Result<Accelerator> parse_accelerator(std::string_view text);

// "<Control><Shift>space". Letters are upper-case when Shift is held, which is the key symbol
// X11 reports and what keybinder needs for its grabs; lower-case otherwise.
std::string to_gtk_accelerator(const Accelerator& accelerator);

}  // namespace deskview
