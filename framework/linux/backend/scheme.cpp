/*
 * Answers requests under the app's own URI scheme from assets in memory. Registration puts a
 * SchemeServer on the heap, which WebKit passes to handle_request with each request and releases
 * through free_server. Found or not, a request is answered through respond, so both kinds of reply
 * get the same headers.
 */
#include "scheme.hpp"

#include <libsoup/soup.h>

#include <cstring>

#include "gobject_ptr.hpp"

namespace deskview {
namespace {

struct SchemeServer {
    // Borrowed, not owned: free_server leaves the table alone.
    const AssetTable* table;
    std::string content_security_policy;
};

constexpr const char kNotFoundBody[] = "Not Found";
constexpr const char kNotFoundType[] = "text/plain; charset=utf-8";

void respond(WebKitURISchemeRequest* request, const void* data, std::size_t size, int status,
             const char* reason, const std::string& content_type, const std::string& csp) {
    // The null argument means the stream neither copies nor frees the bytes. They must stay valid
    // after this function returns, because WebKit reads the stream later; kNotFoundBody has static
    // storage and so meets this too.
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());

    // Once a header map is set, WebKit takes Content-Type from it alone.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership

    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* server = static_cast<const SchemeServer*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is looked up as the empty string, and the table decides what that
    // means.
    const Asset* asset = server->table->resolve(path ? path : "");
    if (asset == nullptr) {
        // strlen leaves out the terminating zero, so 9 bytes are sent and not 10.
        respond(request, kNotFoundBody, std::strlen(kNotFoundBody), 404, "Not Found", kNotFoundType,
                server->content_security_policy);
        return;
    }
    // The content type follows the path of the asset that was found, not the path that was
    // requested.
    respond(request, asset->data, asset->size, 200, "OK",
            std::string(content_type_for(asset->path)), server->content_security_policy);
}

void free_server(gpointer user_data) {
    delete static_cast<SchemeServer*>(user_data);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           const AssetTable& table, std::string content_security_policy) {
    // Ownership passes to the context in the next call, so nothing here deletes the server.
    auto* server = new SchemeServer{&table, std::move(content_security_policy)};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, server,
                                           free_server);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Without this WebKit would not treat the scheme like https, for instance when it judges mixed
    // content; the next call lets cross-origin requests to the scheme use CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace deskview
