// The HTTP client facility. No URL is in its scope: pages reach the network through the web
// view's own requests, bounded by the content-security policy.
#include "app.hpp"
#include "http_facility.hpp"

namespace deskview {

Result<Operations> install_http(App& app) {
    const OperationsRecorder recorder(app.commands());
    app.commands().add_facility("http|fetch", {{"url", ArgType::String}},
                                [](const Invocation&) -> Result<Json> {
                                    return make_error("url not allowed on the configured scope");
                                });
    return recorder.added();
}

}  // namespace deskview
