// Callbacks reached from C code (GLib sources, GTK signals) or a thread's body: an exception
// thrown there must stop at the callback, because unwinding further ends the process.
#pragma once

#include <functional>
#include <string_view>

namespace deskview {

// Runs fn; what it throws is logged under source and goes no further. True when fn returned.
bool call_guarded(std::string_view source, const std::function<void()>& fn);

}  // namespace deskview
