/*
 * Finds the embedded asset for a requested URL path and names content types by file extension. A
 * request is cut at its query or fragment, percent-decoded once, checked for refused forms, mapped
 * from a short route to its page, and then looked up by exact path. The checks run on the decoded
 * text, so an escaped ".." is caught like a plain one.
 */
#include "asset_table.hpp"

#include <array>
#include <utility>

namespace deskview {
namespace {

// Returns -1 for a character that is not a hex digit, which percent_decode() treats as a malformed
// escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compares whole segments, so "/a/../b" matches but "/a..b" does not.
bool has_parent_segment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string_view page_for_route(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> routes{{
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/settings", "/settings.html"},
        {"/settings/", "/settings.html"},
        {"/dialog", "/dialog.html"},
        {"/dialog/", "/dialog.html"},
    }};
    for (const auto& [route, page] : routes) {
        if (path == route) return page;
    }
    return path;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

bool percent_decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // Both digits must lie inside the input: "%4" has size 2, and 0 + 2 >= 2 refuses it.
        if (i + 2 >= in.size()) return false;
        int high = hex_value(in[i + 1]);
        int low = hex_value(in[i + 2]);
        if (high < 0 || low < 0) return false;
        // For "%2e" this is 2 * 16 + 14 = 46, the character '.'. On a failure, out keeps what was
        // decoded so far.
        char decoded = static_cast<char>(high * 16 + low);
        if (decoded == '\0') return false;
        out.push_back(decoded);
        i += 2;
    }
    return true;
}

// The pointer refers to the array behind the span, so it is valid only as long as that array.
// Paths match exactly, including case.
const Asset* AssetTable::find(std::string_view path) const {
    for (const Asset& asset : assets_) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

const Asset* AssetTable::resolve(std::string_view request_path) const {
    std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
    std::string path;
    if (!percent_decode(raw, path)) return nullptr;
    // percent_decode() refuses only an encoded NUL; one standing raw in the request is caught
    // here.
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) {
        return nullptr;
    }
    if (has_parent_segment(path)) return nullptr;
    // "/settings?tab=1" arrives here as "/settings" and finds "/settings.html". The view may point
    // into the local path, but the returned asset does not.
    return find(page_for_route(path));
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"m4a", "audio/mp4"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"txt", "text/plain; charset=utf-8"},
        {"map", "application/json"},
    }};
    // Without a slash, rfind() gives npos and adding 1 wraps to 0, keeping the whole path. Taking
    // the last segment first keeps a dot in a folder name, as in "/v1.2/readme", from counting as
    // an extension.
    std::string_view name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension = lower_ascii(name.substr(dot + 1));
        for (const auto& [known, type] : types) {
            if (extension == known) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace deskview
