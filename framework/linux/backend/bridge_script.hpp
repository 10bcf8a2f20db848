// The script injected into the top frame of our pages: defines window.__DESKVIEW__ and
// window.__DESKVIEW_INTERNALS__ and nothing else in the page global.
#pragma once

#include <string>

namespace deskview {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "deskview";

// The bridge for one web view. The token is baked into a closure: page scripts can call
// through the bridge but never read it.
std::string bridge_script(const std::string& token, const std::string& window_label);

// A fresh random token (128 bits, hex).
std::string new_bridge_token();

}  // namespace deskview
