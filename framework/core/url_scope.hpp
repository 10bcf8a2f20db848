// URL checks shared by the opener and the web views.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace deskview {

// Glob match with '*' as the only wildcard ("https://*"), case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

// True when url matches one of the patterns. Texts with control characters or blanks never
// match, so nothing odd reaches the system's URL handler.
bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns);

// "scheme://host[:port]" of an absolute URL, lower-cased; empty when url has none.
std::string url_origin(std::string_view url);

}  // namespace deskview
