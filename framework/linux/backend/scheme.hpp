// Serves the asset table under the app's custom URI scheme: <scheme>://localhost/<path>.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "../../core/asset_table.hpp"

namespace deskview {

// Registers the scheme on the context as secure and CORS-enabled and answers every request
// from the table. Each response, a 404 included, carries Content-Type and the policy. The
// table's bytes are static, so responses stream them without copying; table must outlive
// the context.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           const AssetTable& table, std::string content_security_policy);

}  // namespace deskview
