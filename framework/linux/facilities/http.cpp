// The HTTP client facility. No URL is in its scope: pages reach the network through the web
// view's own requests, bounded by the content-security policy.
#include "app.hpp"
#include "facilities.hpp"

namespace deskview {

Result<void> install_http(App& app) {
    app.commands().add_facility("http|fetch", {{"url", ArgType::String}},
                                [](const Invocation&) -> Result<Json> {
                                    return make_error("url not allowed on the configured scope");
                                });
    return {};
}

}  // namespace deskview
