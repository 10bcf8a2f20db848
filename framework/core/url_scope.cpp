/*
 * Decides whether a URL may be used, by matching it against glob patterns, and extracts its
 * origin. Both work on the raw text without decoding or normalising it, so a pattern must match
 * the URL as written.
 */
#include "url_scope.hpp"

#include <algorithm>

namespace deskview {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy match that backtracks only to the last '*': linear in practice, no recursion.
    std::size_t p = 0, t = 0;
    // star is the place of the last '*' seen, and resume the text position up to which that '*'
    // has swallowed characters.
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last '*' takes one more character and matching restarts behind it.
            // With "*ab" and "aab", the second 'a' fails against 'b', so the '*' takes the first
            // 'a' and "ab" then matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns) {
    if (url.empty()) return false;
    // Bytes from 0x80 up pass. The cast keeps them from counting as negative and so as control
    // characters.
    bool plain = std::none_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    if (!plain) return false;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url); });
}

std::string url_origin(std::string_view url) {
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_scheme_char = [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    std::size_t colon = url.find("://");
    // Refusing colon == 0 also means that url[0] exists when it is read.
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return {};
    std::string_view scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return {};

    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information ends at the last '@'. The authority was cut at the first '/', '?' or '#'
    // before, so an '@' in the path does not count.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) return {};

    std::string origin = std::string(scheme) + "://" + std::string(authority);
    std::transform(origin.begin(), origin.end(), origin.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return origin;
}

}  // namespace deskview
