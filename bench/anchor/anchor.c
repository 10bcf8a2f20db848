// The benchmark's anchor: the least a WebKitGTK program needs to show Murmel's main page.
//
// One GtkWindow with one WebKitWebView loads index.html from the built web folder, served
// from a custom scheme the way the app serves its pages (murmel://localhost/, files read into
// memory per request, Content-Type and Content-Security-Policy headers). A user script defines
// the two bridge globals, so the page starts up and calls in as it does inside the app; every
// call is answered with null, except that "event|listen" gets a listener id.
//
// Usage: anchor <folder holding index.html>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <string.h>
#include <webkit2/webkit2.h>

// The scheme name is also spelled out in the script's allow pattern and in the URI loaded at the
// end of main, so all three must change together.
static const char kScheme[] = "murmel";
// respond() sends this policy with each reply, the 404 included. Kinds of resource without a
// directive of their own here, such as embedded objects, fall back to default-src. data: URIs are
// let through for images and fonts, but not for media or scripts.
static const char kCsp[] =
    "default-src 'self'; script-src 'self' 'unsafe-eval' 'unsafe-inline'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data:; media-src 'self'; "
    "font-src 'self' data:; connect-src 'self'";

// Each call travels as a JSON string with cmd as its first member, the shape on_message() searches
// for, and postMessage() returns a promise because the handler is registered with a reply.
// listen() keeps two numbers apart: key finds the callback in the page's own map, while id is what
// the host answered and what unlisten sends back. dispatch() walks a copy of the map, so a
// callback may add or remove listeners meanwhile. define() sets no writable flag, so page code
// cannot assign over the globals.
static const char kBridgeScript[] =
    "(function () {\n"
    "  const handler = window.webkit.messageHandlers.deskview;\n"
    "  const listeners = new Map();\n"
    "  let nextKey = 1;\n"
    "  const invoke = (cmd, args) =>\n"
    "    handler.postMessage(JSON.stringify({ cmd: String(cmd), args: args ?? {} }));\n"
    "  const listen = (event, fn) => {\n"
    "    const key = nextKey++;\n"
    "    listeners.set(key, { event: String(event), fn });\n"
    "    return invoke('event|listen', { event: String(event) }).then((id) => () => {\n"
    "      listeners.delete(key);\n"
    "      return invoke('event|unlisten', { event: String(event), id }).then(() => undefined);\n"
    "    });\n"
    "  };\n"
    "  const emit = (event, payload) =>\n"
    "    invoke('event|emit', { event: String(event), payload }).then(() => undefined);\n"
    "  const dispatch = (event, payload) => {\n"
    "    for (const entry of Array.from(listeners.values()))\n"
    "      if (entry.event === event) entry.fn({ event, payload });\n"
    "  };\n"
    "  const define = (name, value) =>\n"
    "    Object.defineProperty(window, name, { value: Object.freeze(value) });\n"
    "  define('__DESKVIEW__', { invoke, listen, emit, label: 'main' });\n"
    "  define('__DESKVIEW_INTERNALS__', { dispatch });\n"
    "})();\n";

// Compares the end of the path with each suffix, case-sensitively, so "/A.PNG" gets the fallback
// type. For "/app.js" the length is 7 and the suffix is 3 long, so the comparison starts at offset
// 4.
static const char* content_type_for(const char* path) {
    static const struct {
        const char* suffix;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".m4a", "audio/mp4"},
        {".mp3", "audio/mpeg"},
    };
    const size_t length = strlen(path);
    for (size_t i = 0; i < G_N_ELEMENTS(kTypes); i++) {
        const size_t suffix = strlen(kTypes[i].suffix);
        // The length test must come first: for a path shorter than the suffix, the subtraction
        // would point before the start of the string.
        if (length >= suffix && strcmp(path + length - suffix, kTypes[i].suffix) == 0) {
            return kTypes[i].type;
        }
    }
    return "application/octet-stream";
}

// The caller keeps its own reference to body. The stream takes another, so the caller may drop its
// reference as soon as this returns, even if WebKit reads the data later.
static void respond(WebKitURISchemeRequest* request, GBytes* body, int status,
                    const char* content_type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
    webkit_uri_scheme_response_set_status(response, status, NULL);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Content-Security-Policy", kCsp);
    // The response takes ownership of the headers, which is why they are not released below with
    // the other two objects.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static void serve(WebKitURISchemeRequest* request, gpointer folder) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Replaced before anything else uses it, so the file lookup and the content type both see
    // "/index.html".
    if (path == NULL || strcmp(path, "") == 0 || strcmp(path, "/") == 0) path = "/index.html";
    char* file = NULL;
    // A path with ".." anywhere, even inside a name such as "/a..b.js", leaves file NULL and ends
    // in the 404 branch.
    if (strstr(path, "..") == NULL) file = g_build_filename(folder, path, NULL);
    gchar* data = NULL;
    gsize size = 0;
    if (file != NULL && g_file_get_contents(file, &data, &size, NULL)) {
        // The bytes object takes over data and frees it with its last reference, so only file is
        // freed at the end.
        GBytes* body = g_bytes_new_take(data, size);
        respond(request, body, 200, content_type_for(path));
        g_bytes_unref(body);
    } else {
        // 9 is the length of the text without its terminating NUL. The text is static, so it is
        // neither copied nor freed.
        GBytes* body = g_bytes_new_static("Not Found", 9);
        respond(request, body, 404, "text/plain; charset=utf-8");
        g_bytes_unref(body);
    }
    g_free(file);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer next_listener_id) {
    (void)manager;
    char* text = jsc_value_to_string(value);
    JSCContext* context = jsc_value_get_context(value);
    // A plain text search is enough because JSON.stringify writes no spaces and the quotes keep
    // "event|unlisten" from matching. The counter starts at 1, so the first listener gets 1 and
    // the next gets 2.
    JSCValue* result = strstr(text, "\"cmd\":\"event|listen\"") != NULL
                           ? jsc_value_new_number(context, (*(int*)next_listener_id)++)
                           : jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    g_free(text);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: %s <folder holding index.html>\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    // serve() receives argv[1] as its folder. Nothing needs freeing, since the argument strings
    // live as long as the process.
    webkit_web_context_register_uri_scheme(context, kScheme, serve, argv[1], NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* allow[] = {"murmel://localhost/*", NULL};
    // Injected at document start, so the globals exist before the page's own scripts run.
    // Subframes do not get them.
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, NULL);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "deskview",
                                                                           NULL);
    // on_message() gets a pointer to this local, which stays valid because main does not return
    // before gtk_main() does.
    int next_listener_id = 1;
    g_signal_connect(content, "script-message-with-reply-received::deskview",
                     G_CALLBACK(on_message), &next_listener_id);

    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, NULL);
    // These properties can only be set at construction, so they are passed here. The view holds
    // its own references, and the two unrefs below drop only main's.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "website-policies",
                                              policies, NULL));
    g_object_unref(policies);
    g_object_unref(content);

    // The size of the app's main window, so both lay out and paint the same page area.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(window, 744, 100);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);

    // Loading comes last, when the scheme, the script and the message handler are all in place.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "murmel://localhost/");
    gtk_main();
    return 0;
}
