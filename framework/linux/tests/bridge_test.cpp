// End to end through real web views: pages call commands and facility operations, fetch from
// the app's scheme, and exchange events with the shell.
#include <string>
#include <vector>

#include "gtk_test_app.hpp"

namespace deskview::gtk_test {
namespace {

// Tests run with the `echo` command already registered. It returns the label from the Invocation
// beside the text, so a page can see which window its call was attributed to. Changing its name or
// argument also changes the error texts expected by BadCallsRejectWithTheErrorText.
class BridgeTest : public GtkAppTest {
  protected:
    // The base set-up comes first because app() is used right after it. The command is in place
    // before a test opens its first window.
    void SetUp() override {
        GtkAppTest::SetUp();
        app().commands().add(
            "echo", {{"text", ArgType::String}}, [](const Invocation& call) -> Result<Json> {
                return Json{{"text", call.args["text"]}, {"label", call.window_label}};
            });
    }
};

TEST_F(BridgeTest, InvokeReachesTheCommandWithTheCallingWindowsLabel) {
    // Two windows are open at once, so a label taken from the wrong one would show up in the
    // reply.
    open("main");
    open("other");
    for (const std::string label : {"main", "other"}) {
        auto reply = eval(label, "window.__DESKVIEW__.invoke('echo', { text: 'hi' })");
        ASSERT_TRUE(reply.ok()) << reply.error().message;
        // The page sends nothing but `text`. The label in the reply therefore has to come from the
        // shell's side of the call.
        EXPECT_EQ(*reply, (Json{{"text", "hi"}, {"label", label}}));
    }
}

TEST_F(BridgeTest, AsyncReplyFromAnotherThreadResolvesThePromise) {
    app().commands().add_async("later", {}, [this](const Invocation&, const Reply& reply) {
        // The lambda holds its own copy of `reply`, because the handler can return before the
        // spawned task runs. A reference to the parameter could dangle by then.
        app().runtime().spawn([reply] { reply(Json{{"answer", 42}}); });
    });
    open("main");
    auto reply = eval("main", "window.__DESKVIEW__.invoke('later')");
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_EQ(*reply, (Json{{"answer", 42}}));
}

TEST_F(BridgeTest, BadCallsRejectWithTheErrorText) {
    open("main");
    open("dialog");
    // `window` is the page that evaluates `expression`, and `error` is the whole message the
    // promise must reject with, not a part of it.
    struct Case {
        const char* window;
        const char* expression;
        const char* error;
    };
    // The rows cover lookup and argument errors, capabilities, size and depth limits, and messages
    // posted past `invoke`. The text of 129 * 1024 * 1024 characters is one MiB over the limit
    // before any wrapping is counted, and 1000 nested arrays are far beyond 128 levels. The `deep`
    // argument is not one that `echo` declares, yet the nesting error is the one reported.
    const Case cases[] = {
        {"main", "window.__DESKVIEW__.invoke('nope')", "unknown command nope"},
        {"main", "window.__DESKVIEW__.invoke('echo', {})",
         "echo: missing required argument `text`"},
        {"main", "window.__DESKVIEW__.invoke('echo', { text: 5 })",
         "echo: argument `text` must be a string"},
        {"dialog", "window.__DESKVIEW__.invoke('window|inner_size')",
         "window|inner_size is not allowed for window dialog"},
        {"main", "window.__DESKVIEW__.invoke('window|inner_size', { label: 'ghost' })",
         "window ghost not found"},
        {"main", "window.__DESKVIEW__.invoke('echo', { text: 'x'.repeat(129 * 1024 * 1024) })",
         "message refused: larger than 128 MiB"},
        {"main",
         "window.__DESKVIEW__.invoke('echo', { text: 'x', deep: JSON.parse('['.repeat(1000)"
         " + ']'.repeat(1000)) })",
         "message refused: nested deeper than 128 levels"},
        // Whatever does not carry the token is refused unread, however large or deep.
        {"main",
         "window.webkit.messageHandlers.deskview.postMessage("
         "{ token: 'guess', message: JSON.stringify({ cmd: 'echo', args: { text: 'x' } }) })",
         "message refused: unknown sender"},
        {"main",
         "window.webkit.messageHandlers.deskview.postMessage("
         "JSON.stringify({ token: 'guess', cmd: 'echo', args: { text: 'x' } }))",
         "message refused: unknown sender"},
        {"main", "window.webkit.messageHandlers.deskview.postMessage('['.repeat(300000))",
         "message refused: unknown sender"},
        {"main",
         "window.webkit.messageHandlers.deskview.postMessage("
         "JSON.parse('{\"a\":'.repeat(20000) + '1' + '}'.repeat(20000)))",
         "message refused: unknown sender"},
        {"main", "window.webkit.messageHandlers.deskview.postMessage('not json')",
         "message refused: unknown sender"},
        {"main", "window.webkit.messageHandlers.deskview.postMessage(7)",
         "message refused: unknown sender"},
        // A window drags itself without a capability, and no other window.
        {"dialog", "window.__DESKVIEW__.invoke('window|start_dragging')",
         "no mouse press in window dialog to drag from"},
        {"dialog", "window.__DESKVIEW__.invoke('window|start_dragging', { label: 'main' })",
         "window|start_dragging is not allowed for window dialog"},
    };
    for (const Case& c : cases) {
        auto reply = eval(c.window, c.expression);
        // The error is read next, so the test has to stop here if a call resolves. The dump in the
        // message is evaluated only in that case, when there is a value to print.
        ASSERT_FALSE(reply.ok()) << c.expression << " resolved with " << reply->dump();
        EXPECT_EQ(reply.error().message, c.error) << c.expression;
    }
    // The dialog window keeps its app commands.
    EXPECT_TRUE(eval("dialog", "window.__DESKVIEW__.invoke('echo', { text: 'x' })").ok());
}

TEST_F(BridgeTest, MessagesAndRepliesOfTensOfMegabytesPass) {
    open("main");
    // The text crosses the bridge twice, as an argument and as the reply. The page then reduces it
    // to its length, so the result handed back to the test is one small number.
    auto reply = eval("main",
                      "window.__DESKVIEW__.invoke('echo', { text: 'x'.repeat(20 * 1024 * 1024) })"
                      ".then((r) => r.text.length)");
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    // 20 * 1024 * 1024 is 20971520, well within an int. A truncated text would give a smaller
    // length.
    EXPECT_EQ(*reply, 20 * 1024 * 1024);
}

TEST_F(BridgeTest, RepliesArriveAsTheValuesTheCommandsReturned) {
    using namespace std::string_literals;
    // The `Any` type lets one command take each row of the table, null included, and hand it back
    // untouched.
    app().commands().add("reflect", {{"value", ArgType::Any}},
                         [](const Invocation& call) -> Result<Json> { return call.args["value"]; });
    open("main");
    // A reply of 2000 mixed records checks size and types together. The `startedAt` values need
    // more than 32 bits, and `done` alternates, starting with true for i = 0.
    Json records = Json::array();
    for (int i = 0; i < 2000; ++i) {
        records.push_back({{"id", "id-" + std::to_string(i)},
                           {"startedAt", 1700000000000 + i},
                           {"sounds", {"rain", "fire"}},
                           {"done", i % 2 == 0},
                           {"note", nullptr}});
    }
    // 9007199254740991 is 2^53 - 1, the largest integer a JavaScript number holds without
    // ambiguity. The text with the NUL needs its `s` suffix: as a plain C string it would end at
    // the NUL, and the rest of the row would go untested.
    const Json values[] = {
        nullptr,
        0,
        -12.5,
        9007199254740991,
        "",
        // Quotes, backslashes, line and paragraph separators, a NUL and text beyond the BMP.
        "say \"hi\"\\ \u2028\u2029 \0 end 🌧️ Grüße"s,
        Json::array(),
        Json::object(),
        {{"nested", {{"list", {1, {2, {3}}}}, {"empty", Json::object()}}}},
        records,
    };
    for (const Json& value : values) {
        // The value is encoded twice. For 0, `args` is {"value":0}, and dumping that text again
        // gives a quoted, escaped string literal that can stand in the script. JSON.parse in the
        // page then undoes the inner layer.
        const std::string args = Json{{"value", value}}.dump();
        auto reply = eval(
            "main", "window.__DESKVIEW__.invoke('reflect', JSON.parse(" + Json(args).dump() + "))");
        ASSERT_TRUE(reply.ok()) << reply.error().message;
        // The message is cut to 200 bytes because the row with the records would otherwise flood
        // the output.
        EXPECT_EQ(*reply, value) << args.substr(0, 200);
    }
    // The reply's text is read with the parser the bridge found, not one the page put there.
    auto forged = eval("main",
                       "(() => { const parse = JSON.parse; JSON.parse = () => 'forged';"
                       "  return window.__DESKVIEW__.invoke('reflect', { value: [1, 'two'] })"
                       "    .finally(() => { JSON.parse = parse; }); })()");
    ASSERT_TRUE(forged.ok()) << forged.error().message;
    EXPECT_EQ(*forged, (Json{1, "two"}));
}

TEST_F(BridgeTest, FacilityOperationsAnswerWithJson) {
    open("main");
    EXPECT_EQ(*eval("main", "window.__DESKVIEW__.invoke('app|version')"), "1.2.3");
    auto size = eval("main", "window.__DESKVIEW__.invoke('window|inner_size', { label: 'main' })");
    ASSERT_TRUE(size.ok()) << size.error().message;
    // The types are checked and the numbers left open, since the size a window really gets depends
    // on the display it is shown on.
    EXPECT_TRUE((*size)["width"].is_number_integer());
    EXPECT_TRUE((*size)["height"].is_number_integer());
    auto monitor = eval("main", "window.__DESKVIEW__.invoke('window|current_monitor')");
    ASSERT_TRUE(monitor.ok()) << monitor.error().message;
    ASSERT_TRUE(monitor->is_object());
    EXPECT_GT((*monitor)["size"]["width"].get<int>(), 0);
    // This holds on a display with a scale factor of 1, so the test depends on the display it runs
    // on.
    EXPECT_EQ((*monitor)["scaleFactor"], 1.0);
}

TEST_F(BridgeTest, PageGlobalGainsOnlyTheTwoFrozenBridgeObjects) {
    open("main");
    // An about:blank frame shares our origin but gets no bridge: its global is the baseline.
    auto added = eval("main",
                      "new Promise((resolve) => {"
                      "  const frame = document.createElement('iframe');"
                      "  frame.onload = () => {"
                      "    const base = new Set(Object.getOwnPropertyNames(frame.contentWindow));"
                      "    resolve(Object.getOwnPropertyNames(window)"
                      "      .filter((n) => !base.has(n) && !/^[0-9]+$/.test(n)).sort());"
                      "  };"
                      "  document.body.appendChild(frame);"
                      "})");
    ASSERT_TRUE(added.ok()) << added.error().message;
    // The order is that of `sort()`, by character code: after the shared start `__DESKVIEW_`, the
    // `I` comes before the underscore.
    EXPECT_EQ(*added, (Json{"__DESKVIEW_INTERNALS__", "__DESKVIEW__"}));

    // Freezing an object does not stop a page from assigning another one to the same window
    // property, so the third item tries just that. The `try` is there because assigning to a
    // read-only property throws in strict mode. `invoke` must still be a function afterwards.
    auto frozen = eval("main",
                       "[Object.isFrozen(window.__DESKVIEW__),"
                       " Object.isFrozen(window.__DESKVIEW_INTERNALS__),"
                       " (() => { try { window.__DESKVIEW__ = 1; } catch (e) {}"
                       "   return typeof window.__DESKVIEW__.invoke; })(),"
                       " window.__DESKVIEW__.label]");
    ASSERT_TRUE(frozen.ok()) << frozen.error().message;
    EXPECT_EQ(*frozen, (Json{true, true, "function", "main"}));
}

TEST_F(BridgeTest, SchemeResponsesCarryTypeAndPolicy) {
    open("main");
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    // `/settings?tab=1` gets an HTML page with status 200, while the missing script gets a 404 in
    // plain text. In the last two rows the slashes are encoded as well, so the URL parser sees no
    // dot segment to resolve and the path arrives at the scheme handler as written.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/app.js", 200, "text/javascript"},
        {"/style.css", 200, "text/css"},
        {"/settings?tab=1", 200, "text/html; charset=utf-8"},
        {"/missing.js", 404, "text/plain; charset=utf-8"},
        // A plain "/%2e%2e/" is a dot segment the URL parser resolves before the request.
        {"/%2e%2e%2findex.html", 404, "text/plain; charset=utf-8"},
        {"/a/..%2F..%2Fapp.js", 404, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        // The page reads status, headers and body itself and returns a plain object, because a
        // Response does not turn into JSON.
        auto response = eval("main", std::string("fetch('") + c.path +
                                         "').then(async (r) => ({ status: r.status,"
                                         " type: r.headers.get('Content-Type'),"
                                         " csp: r.headers.get('Content-Security-Policy'),"
                                         " length: (await r.text()).length }))");
        ASSERT_TRUE(response.ok()) << c.path << ": " << response.error().message;
        EXPECT_EQ((*response)["status"], c.status) << c.path;
        EXPECT_EQ((*response)["type"], c.type) << c.path;
        // The policy is expected on the 404 answers too, and so is a body that is not empty.
        EXPECT_EQ((*response)["csp"], kPolicy) << c.path;
        EXPECT_GT((*response)["length"].get<int>(), 0) << c.path;
    }
}

TEST_F(BridgeTest, EventsReachListeningPagesAndShellListeners) {
    open("main");
    open("other");
    std::vector<Json> heard_by_shell;
    app().events().listen("from-page",
                          [&](const Json& payload) { heard_by_shell.push_back(payload); });

    // The unlisten function is kept on the window for a later step, and `true` is returned in its
    // place because a function has no JSON form. `got` is created by the first event, so it stays
    // undefined in a page that has received none.
    const char* collect =
        "window.__DESKVIEW__.listen('ping', (e) => { (window.got = window.got || []).push(e); })"
        ".then((unlisten) => { window.unlistenPing = unlisten; return true; })";
    // Waiting for the promise makes sure the page is listening before the first event is emitted.
    ASSERT_TRUE(eval("main", collect).ok());

    // Of these three, the page in "main" should receive the first one alone: the second has
    // another name and the third goes to another window.
    app().emit("ping", Json{{"n", 1}});
    app().emit("other-event", 5);
    app().emit_to("other", "ping", 2);  // "other" does not listen
    ASSERT_TRUE(pump_until([&] {
        // Delivery to a page is not immediate, so the count is asked for again and again while the
        // main loop runs.
        auto got = eval("main", "(window.got || []).length");
        return got.ok() && *got == 1;
    }));
    EXPECT_EQ(*eval("main", "window.got[0]"), (Json{{"event", "ping"}, {"payload", {{"n", 1}}}}));
    EXPECT_EQ(*eval("other", "typeof window.got"), "undefined");

    app().emit_to("main", "ping", 3);
    ASSERT_TRUE(pump_until([&] { return *eval("main", "window.got.length") == 2; }));
    // Index 1 holding 3 also shows that neither the 5 nor the 2 sent earlier slipped in between.
    EXPECT_EQ(*eval("main", "window.got[1].payload"), 3);

    // After unlisten nothing more arrives.
    ASSERT_TRUE(eval("main", "window.unlistenPing()").ok());
    app().emit("ping", 4);
    // That nothing arrives is no condition to wait for, so the loop simply runs for a fixed time
    // in which a stray event could show up.
    pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(*eval("main", "window.got.length"), 2);

    // A page's emit reaches the shell and the other pages.
    ASSERT_TRUE(eval("other",
                     "window.__DESKVIEW__.listen('from-page', (e) => {"
                     " window.fromPage = e.payload; }).then(() => true)")
                    .ok());
    ASSERT_TRUE(eval("main", "window.__DESKVIEW__.emit('from-page', { hello: 'world' })").ok());
    ASSERT_TRUE(pump_until([&] { return !heard_by_shell.empty(); }));
    EXPECT_EQ(heard_by_shell.front(), (Json{{"hello", "world"}}));
    // `|| null` gives the expression a JSON value while the event is still on its way; an object
    // means it has arrived.
    ASSERT_TRUE(pump_until([&] { return eval("other", "window.fromPage || null")->is_object(); }));
}

TEST_F(BridgeTest, NewsEmittedBeforeAnyPageListensReachesTheFirstListenerOnce) {
    open("main");
    open("other");
    std::vector<Json> heard_by_shell;
    app().events().listen("news", [&](const Json& payload) { heard_by_shell.push_back(payload); });
    app().emit_until_heard("news", "old");
    app().emit_until_heard("news", "latest");  // only the last one is kept
    pump_for(std::chrono::milliseconds(100));
    // The shell listener hears both at once. It does not use up the kept event, which still
    // reaches the first page below.
    EXPECT_EQ(heard_by_shell, (std::vector<Json>{"old", "latest"}));

    const char* collect =
        "window.__DESKVIEW__.listen('news', (e) => { (window.news = window.news || [])"
        ".push(e.payload); }).then(() => true)";
    ASSERT_TRUE(eval("main", collect).ok());
    ASSERT_TRUE(pump_until([&] { return *eval("main", "(window.news || []).length") == 1; }));
    EXPECT_EQ(*eval("main", "window.news[0]"), "latest");

    ASSERT_TRUE(eval("other", collect).ok());
    // The kept event went to "main" and is gone, so the second page starts with nothing. The fixed
    // wait gives a wrong second delivery time to appear.
    pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(*eval("other", "(window.news || []).length"), 0);

    // Heard now: delivered as any event, and nothing is kept back.
    app().emit_until_heard("news", "live");
    ASSERT_TRUE(pump_until([&] { return *eval("other", "(window.news || []).length") == 1; }));
    // "main" now has two entries: "latest", which was kept for it, and "live".
    EXPECT_EQ(*eval("main", "window.news.length"), 2);
}

TEST_F(BridgeTest, ListenersAreForgottenWhenThePageReloads) {
    auto& window = open("main");
    ASSERT_TRUE(eval("main", "window.__DESKVIEW__.listen('ping', () => {}).then(() => true)").ok());
    EXPECT_TRUE(window.web_view().listens_to("ping"));
    // The flag is still true from the first load. Without this reset the wait below would end at
    // once, and the check would look at the page before its reload.
    ready_["main"] = false;
    webkit_web_view_reload(window.web_view().view());
    ASSERT_TRUE(pump_until([&] { return ready_["main"]; }));
    EXPECT_FALSE(window.web_view().listens_to("ping"));
}

TEST_F(BridgeTest, ScriptsRunBeforeTheLoadCommittedAreNotLost) {
    // The window is created directly, and the main loop is not pumped here before the script is
    // handed over.
    auto created = app().create_window(window_config("main"));
    ASSERT_TRUE(created.ok());
    // Nothing has been loaded yet: the page does not exist.
    app().gtk_window("main")->web_view().run_script("window.early = 'kept';");
    ASSERT_TRUE(pump_until([&] { return ready_["main"]; }));
    // The value is read once the page is ready. A script run against the empty view before the
    // load would have left nothing in this page.
    EXPECT_EQ(*eval("main", "window.early"), "kept");
}

TEST_F(BridgeTest, PagesNeverLeaveTheOriginAndNewWindowsGoToTheOpener) {
    std::vector<std::string> opened;
    // The handler collects the addresses, so the test can compare them and no browser is started.
    app().set_external_url_handler([&](const std::string& url) { opened.push_back(url); });
    open("main");
    // The comma expression makes `true` the result, whatever `window.open` returns.
    ASSERT_TRUE(eval("main", "(window.open('https://example.com/page'), true)").ok());
    ASSERT_TRUE(pump_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), "https://example.com/page");
    ASSERT_TRUE(eval("main",
                     "(() => { const a = document.createElement('a');"
                     " a.href = 'https://example.org/link'; a.target = '_blank';"
                     " document.body.appendChild(a); a.click(); return true; })()")
                    .ok());
    ASSERT_TRUE(pump_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), "https://example.org/link");
    // Neither the script call nor the clicked link added a window to the app.
    EXPECT_EQ(app().windows().size(), 1U);

    // Assigning `location.href` only starts a navigation, so a fixed wait follows to give it time
    // to happen if it were let through.
    ASSERT_TRUE(eval("main", "(location.href = 'https://example.com/', true)").ok());
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(*eval("main", "location.origin"), kOrigin);
    // The view's own idea of its address is checked beside the page's. Both sides are made
    // std::string so that the texts are compared and not the pointers.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(app().gtk_window("main")->web_view().view())),
              std::string(kOrigin) + "/");
}

}  // namespace
}  // namespace deskview::gtk_test
