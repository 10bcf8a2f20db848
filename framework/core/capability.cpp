/*
 * Allows a call only when one single capability lists both window and operation; with no
 * capabilities, everything is refused.
 */
#include "capability.hpp"

#include <algorithm>

namespace deskview {

bool Permissions::allows(const std::string& window_label, const std::string& operation) const {
    return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const Capability& c) {
        return c.windows.count(window_label) != 0 && c.operations.count(operation) != 0;
    });
}

}  // namespace deskview
