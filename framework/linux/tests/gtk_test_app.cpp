/*
 * Runs an app with web view windows and lets tests evaluate JavaScript in their pages. SetUp()
 * creates the app from a few in-memory assets and adds the command "report", through which pages
 * send results back. open() creates a window and pumps until its page has reported with seq 0;
 * eval() then runs an expression there and pumps until the report with its own number arrives. The
 * command handler fills ready_ and reports_, which those two wait on, so the order is SetUp(),
 * open(), eval().
 */
#include "gtk_test_app.hpp"

#include <array>
#include <cstring>

namespace deskview::gtk_test {
namespace {

// Runs before main: keep the web view's data out of the user's folders.
[[maybe_unused]] const bool kPrivateFolders = [] {
    static std::string base = [] {
        // mkdtemp writes the unique name over the X characters, so the string has to be
        // modifiable. Test processes running in parallel each get their own folder.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "deskview-gtk-test-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    return true;
}();

const unsigned char* bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

constexpr const char kIndex[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title>"
    "<script src=\"/app.js\"></script></head><body><p>page</p></body></html>";
// Sequence number 0 is reserved for "this page is up". The script sits in the head, so the report
// may come before the body has been parsed.
constexpr const char kScript[] =
    "window.__DESKVIEW__.invoke('report', { seq: 0, value: window.__DESKVIEW__.label });";
constexpr const char kStyle[] = "body { margin: 0; }";

// The entries point into the constant arrays above, and strlen leaves out the closing zero byte.
// Both HTML paths serve the same page, so either one reports itself ready.
const std::array<Asset, 4> kAssets{{
    {"/index.html", bytes(kIndex), std::strlen(kIndex)},
    {"/settings.html", bytes(kIndex), std::strlen(kIndex)},
    {"/app.js", bytes(kScript), std::strlen(kScript)},
    {"/style.css", bytes(kStyle), std::strlen(kStyle)},
}};

}  // namespace

std::span<const Asset> test_assets() {
    return kAssets;
}

WindowConfig window_config(const std::string& label, const std::string& path) {
    WindowConfig config;
    config.label = label;
    config.path = path;
    config.title = label;
    config.size = {320, 240};
    return config;
}

void GtkAppTest::SetUp() {
    AppConfig config;
    config.product_name = "Deskview Test";
    config.version = "1.2.3";
    config.identifier = "org.deskview.test";
    config.scheme = kScheme;
    config.content_security_policy = kPolicy;
    config.assets = AssetTable(test_assets());
    // Only the labels "main" and "other" are granted these operations; a window with another label
    // gets nothing from this list.
    config.capabilities = {
        Capability{"default",
                   {"main", "other"},
                   {"app|version", "app|name", "event|listen", "event|unlisten", "event|emit",
                    "event|emit_to", "window|inner_size", "window|outer_size",
                    "window|outer_position", "window|set_size", "window|set_position",
                    "window|set_input_region", "window|title", "window|current_monitor"}}};
    auto created = App::create(std::move(config));
    ASSERT_TRUE(created.ok()) << created.error().message;
    // app_ takes over ownership. The downcast is unchecked and relies on App::create() returning a
    // GtkApp here.
    app_.reset(static_cast<GtkApp*>(created.value().release()));

    app_->commands().add("report", {{"seq", ArgType::Integer}},
                         [this](const Invocation& call) -> Result<Json> {
                             const int seq = call.args["seq"];
                             if (seq == 0) {
                                 ready_[call.window_label] = true;
                             } else if (call.args.contains("error")) {
                                 // An "error" key decides the outcome, even if a value is there
                                 // too. emplace keeps the first report for a number and ignores a
                                 // repeat.
                                 reports_.emplace(seq, make_error(call.args["error"]));
                             } else {
                                 reports_.emplace(seq, call.args.value("value", Json()));
                             }
                             return Json(nullptr);
                         });
}

GtkWindowImpl& GtkAppTest::open(const std::string& label, const std::string& path) {
    auto created = app_->create_window(window_config(label, path));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message);
    EXPECT_TRUE(pump_until([&] { return ready_[label]; })) << "page of " << label << " not ready";
    return *app_->gtk_window(label);
}

// The number ties a report to its call, so one that arrives after a timeout cannot pass for the
// answer to a later call. It must never be 0, which the handler takes as page ready.
Result<Json> GtkAppTest::eval(const std::string& label, const std::string& expression) {
    const int seq = next_seq_++;
    const std::string seq_text = std::to_string(seq);
    GtkWindowImpl* window = app_->gtk_window(label);
    if (window == nullptr) return make_error("no window " + label);
    // The expression lands inside await (...), so it may be a promise but not a statement. With
    // number 3, "1 + 2" reports { seq: 3, value: 3 }. undefined is sent as null, and a thrown
    // string is passed on unchanged. A syntax error stops the whole script from running, so it
    // shows up as a missing report.
    window->web_view().run_script(
        "(async () => { const report = (r) => window.__DESKVIEW__.invoke('report', r);"
        " try { const value = await (" +
        expression + "); report({ seq: " + seq_text +
        ", value: value === undefined ? null : value }); }"
        " catch (e) { report({ seq: " +
        seq_text + ", error: typeof e === 'string' ? e : String(e && e.message || e) }); } })();");
    if (!pump_until([&] { return reports_.count(seq) != 0; })) {
        return make_error("no report for: " + expression);
    }
    return reports_.at(seq);
}

}  // namespace deskview::gtk_test
