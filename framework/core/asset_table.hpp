// The pages, scripts, styles, fonts and sounds compiled into the executable.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace deskview {

struct Asset {
    std::string_view path;  // absolute, e.g. "/index.html"
    const unsigned char* data;
    std::size_t size;
};

class AssetTable {
  public:
    AssetTable() = default;
    explicit AssetTable(std::span<const Asset> assets) : assets_(assets) {}

    // Maps a request path (percent-encoded, possibly with query or fragment) to an asset.
    // "/" serves "/index.html"; "/settings" and "/dialog" serve their ".html" pages. Anything
    // else not in the table, and every path that decodes to a ".." segment, is not found.
    const Asset* resolve(std::string_view request_path) const;

    const Asset* find(std::string_view path) const;

  private:
    std::span<const Asset> assets_;
};

// Content type of a file by its extension ("text/html; charset=utf-8", "audio/mp4", ...).
std::string_view content_type_for(std::string_view path);

// Percent-decodes a URL path; false for malformed escapes or an encoded NUL.
bool percent_decode(std::string_view in, std::string& out);

}  // namespace deskview
