// The release manifest the update endpoint serves:
//
//   { "version": "1.2.3", "notes": "...", "pub_date": "2025-01-31T14:05:09Z",
//     "platforms": { "linux-x86_64": { "url": "https://.../murmel-1.2.3.tar.gz",
//                                      "signature": "<base64 of the .minisig file>" } } }
//
// version (a semantic version, optionally with a leading 'v') and the target platform's url
// and signature are required; notes and pub_date (RFC 3339) may be left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../result.hpp"
#include "semver.hpp"

namespace deskview::updater {

struct Release {
    std::string version;  // as the manifest wrote it, without a leading 'v'
    SemVer semver;
    std::string notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // base64 of the whole signature file
};

Result<Release> parse_manifest(std::string_view json_text, std::string_view target);

// "2025-01-31T14:05:09Z", "2025-01-31T14:05:09.25+09:00", ...
bool is_rfc3339(std::string_view text);

}  // namespace deskview::updater
