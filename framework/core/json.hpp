#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "result.hpp"

namespace deskview {
// Insertion-ordered, so records keep the field order their writer chose.
using Json = nlohmann::ordered_json;

// Copying, comparing and serialising a value recurse once per level of nesting, so a value
// nested deep enough runs off the end of the stack. Our records nest a handful of levels; this
// bound leaves room for any page data while staying far from the stack's end on every thread.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses JSON text that comes from outside the process (pages, files, servers). Text nested
// deeper than max_depth arrays and objects is refused as the parser reaches the first level past
// the bound, before anything deeper is built, so every Json in the process stays within it.
Result<Json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace deskview
