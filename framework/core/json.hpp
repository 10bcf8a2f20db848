#pragma once

#include <nlohmann/json.hpp>

namespace deskview {
// Insertion-ordered, so records keep the field order their writer chose.
using Json = nlohmann::ordered_json;
}  // namespace deskview
