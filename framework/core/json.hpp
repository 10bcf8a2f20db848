#pragma once

#include <nlohmann/json.hpp>

namespace deskview {
using Json = nlohmann::json;
}
