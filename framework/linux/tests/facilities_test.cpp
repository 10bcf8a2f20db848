// Autostart, opener, store, log and HTTP facilities through the operations pages call.
#include "facilities.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/autostart_entry.hpp"
#include "facility_fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using deskview::Json;
using facility_test::FakeApp;
using facility_test::ScopedEnv;
using facility_test::TempFolder;

// The given operations become what the main window may call, so a test lists just what it needs.
// The other values turn up again in expected results: the identifier in file and folder names, the
// product name in the autostart entry and the log file name. The opener scope has four patterns,
// and schemes such as `ftp` or `smb` match none of them.
deskview::AppConfig config_for(std::set<std::string> operations) {
    deskview::AppConfig config;
    config.product_name = "Murmel";
    config.version = "0.4.5";
    config.identifier = "app.murmel.test";
    config.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
    config.capabilities = facility_test::main_window_may_call(std::move(operations));
    return config;
}

// A file that cannot be opened gives an empty string and no error. Parsing that as JSON would
// throw, so tests waiting for a background write check that the file exists first.
std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Parent folders are made first because a stream does not create them. The temporary stream closes
// at the end of its statement, so the text is written out before the function returns.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// --- autostart ---

class AutostartTest : public ::testing::Test {
  protected:
    // Members are built from top to bottom: the folder, the variable that points to it, then the
    // app. Keep this order, since each of the later ones may rely on those above it.
    TempFolder config_home;
    ScopedEnv env{"XDG_CONFIG_HOME", config_home.path().string()};
    FakeApp app{config_for({"autostart|enable", "autostart|disable", "autostart|is_enabled"})};
    // The entry is named after the identifier, not the product name.
    fs::path entry = config_home.path() / "autostart" / "app.murmel.test.desktop";

    void SetUp() override { ASSERT_TRUE(deskview::install_autostart(app)); }
};

TEST_F(AutostartTest, EnableWritesTheEntryForTheRunningExecutableAndDisableRemovesIt) {
    EXPECT_EQ(app.call("autostart|is_enabled").value(), Json(false));

    ASSERT_TRUE(app.call("autostart|enable"));
    // This link points to the running program, here the test binary, so the expected entry is
    // built from the same path.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string text = read_text(entry);
    EXPECT_EQ(text, deskview::autostart_entry_text("Murmel", exe, "app.murmel.test"));
    // The line breaks on both sides make the whole line match. A path followed by arguments, or
    // one merely starting the same way, would not pass.
    EXPECT_NE(text.find("\nExec=" + exe.string() + "\n"), std::string::npos) << text;
    EXPECT_EQ(app.call("autostart|is_enabled").value(), Json(true));
    // The manager kept in the app's state must agree with the operation, since shell code can ask
    // it without going through a page.
    EXPECT_TRUE(app.state().get<deskview::AutostartManager>()->is_enabled().value());

    ASSERT_TRUE(app.call("autostart|disable"));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(app.call("autostart|is_enabled").value(), Json(false));
    EXPECT_TRUE(app.call("autostart|disable")) << "disabling twice is not an error";
}

TEST_F(AutostartTest, AChangeIsAnnouncedOnlyWhenItWasMade) {
    std::vector<Json> heard;
    app.events().listen(deskview::kAutostartChangedEvent,
                        [&heard](const Json& enabled) { heard.push_back(enabled); });
    ASSERT_TRUE(app.call("autostart|enable"));
    ASSERT_TRUE(app.call("autostart|disable"));
    // Two successful changes give two events, carrying the new state in the order in which the
    // changes were made.
    EXPECT_EQ(heard, (std::vector<Json>{true, false}));

    // A file where the autostart folder should be: the entry cannot be written.
    fs::remove_all(config_home.path() / "autostart");
    // The folder from the first half has to go before a plain file can take its name.
    write_text(config_home.path() / "autostart", "not a folder");
    EXPECT_FALSE(app.call("autostart|enable"));
    // The failed attempt leaves the count at two, so no page is told of a state that was never
    // reached.
    EXPECT_EQ(heard.size(), 2U);
}

TEST_F(AutostartTest, AnEntrySwitchedOffByTheDesktopCountsAsDisabled) {
    struct Case {
        const char* body;
        bool enabled;
    };
    // The rows fix how an entry is read: spaces around `=` are accepted, a `Hidden` key in another
    // group does not count, and neither does one in a comment line. The last row has no Exec line
    // and still counts as enabled.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/bin/murmel\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=/bin/murmel\n[Desktop Action Quit]\nHidden=true\n", true},
        {"# Hidden=true\n[Desktop Entry]\n", true},
    };
    for (const Case& c : cases) {
        // The file is overwritten for each row, so no row sees keys left by the one before.
        write_text(entry, c.body);
        EXPECT_EQ(app.call("autostart|is_enabled").value(), Json(c.enabled)) << c.body;
    }
}

TEST(Autostart, ErrorsCarryTheSystemsMessage) {
    TempFolder folder;
    // A plain file in the middle of the path makes access below it fail with the system's "Not a
    // directory". Unlike missing permissions, this also fails for a user who may write anywhere.
    write_text(folder.path() / "file", "not a folder");
    const deskview::AutostartManager manager(folder.path() / "file" / "autostart" / "x.desktop",
                                             "Murmel", "/bin/murmel");
    auto enabled = manager.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().message.find("Not a directory"), std::string::npos)
        << enabled.error().message;
    auto disabled = manager.disable();
    // Disabling is no error when the entry is merely absent, but here the path itself is broken,
    // and that has to be reported.
    ASSERT_FALSE(disabled);
    EXPECT_NE(disabled.error().message.find("Not a directory"), std::string::npos)
        << disabled.error().message;
}

// --- opener ---

class OpenerTest : public ::testing::Test {
  protected:
    FakeApp app{config_for({"opener|open_url", "opener|reveal_item"})};
    std::vector<std::string> launched;

    // The launcher is replaced by one that records the address and reports success. Nothing is
    // opened on the desktop, and the tests can see exactly what would have been.
    void SetUp() override {
        ASSERT_TRUE(deskview::install_opener(app, [this](const std::string& uri) {
            launched.push_back(uri);
            return deskview::Result<void>();
        }));
    }
};

TEST_F(OpenerTest, OpensOnlyUrlsOfTheScope) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://murmel.app/help", true},
        {"http://example.com", true},
        {"mailto:support@murmel.app", true},
        {"tel:+4930123456", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"smb://server/share", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"https://example.com/a b", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The list lives as long as the fixture, so it is emptied for each row; otherwise an
        // earlier launch would spoil the comparison.
        launched.clear();
        auto opened = app.call("opener|open_url", {{"url", c.url}});
        if (c.allowed) {
            EXPECT_TRUE(opened) << c.url << ": " << opened.error().message;
            EXPECT_EQ(launched, std::vector<std::string>{c.url});
        } else {
            ASSERT_FALSE(opened) << c.url;
            EXPECT_EQ(opened.error().message, "url not allowed by the opener scope: " + c.url);
            EXPECT_TRUE(launched.empty()) << c.url;
        }
    }
}

TEST_F(OpenerTest, LinksOpeningANewWindowGoThroughTheSameScope) {
    // Installing the opener is what sets this handler. It is checked first because calling an
    // empty std::function throws.
    ASSERT_TRUE(app.external_url_handler);
    app.external_url_handler("javascript:alert(1)");
    app.external_url_handler("file:///etc/passwd");
    app.external_url_handler("https://murmel.app/");
    // The handler's return value is not looked at, so the list of launches is what tells: of the
    // three addresses, the last one alone got through.
    EXPECT_EQ(launched, std::vector<std::string>{"https://murmel.app/"});
}

TEST(Opener, NeverOpensLocalFilesEvenWhenTheScopeAllowsEverything) {
    auto config = config_for({"opener|open_url"});
    // With this pattern the scope refuses nothing, so the two refusals below must come from a rule
    // that stands apart from it.
    config.opener_scope = {"*"};
    FakeApp app(config);
    std::vector<std::string> launched;
    ASSERT_TRUE(deskview::install_opener(app, [&](const std::string& uri) {
        launched.push_back(uri);
        return deskview::Result<void>();
    }));
    EXPECT_FALSE(app.call("opener|open_url", {{"url", "file:///usr/bin/xterm"}}));
    EXPECT_FALSE(app.call("opener|open_url", {{"url", "smb://server/share"}}));
    // An unknown scheme does pass, which shows that the wide scope is really in force in this
    // test.
    EXPECT_TRUE(app.call("opener|open_url", {{"url", "custom:thing"}}));
    EXPECT_EQ(launched, std::vector<std::string>{"custom:thing"});
}

class RevealTest : public OpenerTest {
  protected:
    // These members are built after those of OpenerTest, so the app exists before the two
    // variables are set. SetUp runs after all of them, so the opener is installed with the
    // temporary folders already in place.
    TempFolder home;
    ScopedEnv data_env{"XDG_DATA_HOME", (home.path() / "data").string()};
    ScopedEnv state_env{"XDG_STATE_HOME", (home.path() / "state").string()};
    fs::path data = home.path() / "data" / "app.murmel.test";
    fs::path logs = home.path() / "state" / "app.murmel.test" / "logs";
};

TEST_F(RevealTest, ShowsTheFolderWhenNoFileManagerAnswers) {
    // The test bus has no org.freedesktop.FileManager1, so the folder is opened instead.
    write_text(data / "session notes.json", "{}");
    write_text(logs / "Murmel.log", "x");
    // One file lies in the data folder and one in the log folder, the two places from which items
    // may be shown.
    for (const fs::path& item : {data / "session notes.json", logs / "Murmel.log"}) {
        launched.clear();
        auto revealed = app.call("opener|reveal_item", {{"path", item.string()}});
        ASSERT_TRUE(revealed) << item << ": " << revealed.error().message;
        // The address is that of the parent folder, so the space in "session notes.json" does not
        // appear in it and needs no escaping.
        EXPECT_EQ(launched, std::vector<std::string>{"file://" + item.parent_path().string()});
    }
}

// Only the app's own files: a page learns nothing about whether anything else exists.
TEST_F(RevealTest, RefusesPathsOutsideTheAppsFolders) {
    write_text(home.path() / "outside.txt", "x");
    // The data folder must exist before a link can be made in it.
    fs::create_directories(data);
    fs::create_symlink(home.path() / "outside.txt", data / "link-out");
    write_text(home.path() / "data" / "other.app" / "file", "x");
    // The path with two `..` parts leads from home/data/app.murmel.test back to home, and the link
    // leaves the folder without any `..`. The last path begins with the same characters as the
    // data folder but is a different one, so comparing the two as plain text would wrongly let it
    // in.
    const fs::path outside[] = {
        home.path() / "outside.txt",
        "/etc/passwd",
        "/no/such/file",
        data / ".." / ".." / "outside.txt",
        data / "link-out",
        home.path() / "data" / "other.app" / "file",
        home.path() / "data" / "app.murmel.test-other",
    };
    for (const fs::path& item : outside) {
        auto revealed = app.call("opener|reveal_item", {{"path", item.string()}});
        ASSERT_FALSE(revealed) << item;
        // Some of these paths exist and some do not, yet the message has the same form for both.
        EXPECT_EQ(revealed.error().message,
                  "opener|reveal_item: not in the app's data or log folder: " + item.string());
    }
    EXPECT_TRUE(launched.empty());
}

TEST_F(RevealTest, RefusesRelativeAndMissingPaths) {
    auto relative = app.call("opener|reveal_item", {{"path", "notes.txt"}});
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().message.find("not an absolute path"), std::string::npos);
    // The path lies inside the data folder, so here the page is told that the file is missing. Not
    // even the folder has been created in this test, and the answer must still be this one and not
    // the refusal for outside paths.
    const std::string missing_path = (data / "missing.json").string();
    auto missing = app.call("opener|reveal_item", {{"path", missing_path}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find(missing_path + ": no such file"), std::string::npos)
        << missing.error().message;
    EXPECT_TRUE(launched.empty());
}

// --- store ---

const std::set<std::string> kStoreOperations = {
    "store|load",   "store|get",    "store|set",  "store|has",    "store|delete",
    "store|clear",  "store|reset",  "store|keys", "store|values", "store|entries",
    "store|length", "store|reload", "store|save", "store|append"};

class StoreTest : public ::testing::Test {
  protected:
    // The variable is set before the app is built and the store installed, so files land in the
    // temporary folder. `file` is the path for the store named settings.json; tests using another
    // name take its parent folder.
    TempFolder data_home;
    ScopedEnv env{"XDG_DATA_HOME", data_home.path().string()};
    FakeApp app{config_for(kStoreOperations)};
    fs::path file = data_home.path() / "app.murmel.test" / "settings.json";

    void SetUp() override { ASSERT_TRUE(deskview::install_store(app)); }

    // For calls that should succeed. A failure is recorded with its message and null is returned,
    // so the test goes on; where a refusal is expected, tests use app.call directly.
    Json call(const std::string& operation, const Json& args) {
        auto result = app.call(operation, args);
        EXPECT_TRUE(result) << operation << ": " << result.error().message;
        return result ? *result : Json();
    }
};

TEST_F(StoreTest, OperationsReadAndChangeOneSharedStoreThatIsSavedToTheDataFolder) {
    const Json name = {{"name", "settings.json"}};
    call("store|load", name);
    call("store|set", {{"name", "settings.json"}, {"key", "volume"}, {"value", 0.5}});
    call("store|set", {{"name", "settings.json"}, {"key", "lang"}, {"value", "ko"}});

    EXPECT_EQ(call("store|get", {{"name", "settings.json"}, {"key", "volume"}}), Json(0.5));
    // A missing key reads as null and is not an error. To tell it from a stored null, a page has
    // to ask `store|has`.
    EXPECT_EQ(call("store|get", {{"name", "settings.json"}, {"key", "absent"}}), Json(nullptr));
    EXPECT_EQ(call("store|has", {{"name", "settings.json"}, {"key", "lang"}}), Json(true));
    EXPECT_EQ(call("store|length", name), Json(2));
    // The order of keys is left open, so arrays are sorted before they are compared. The parameter
    // is a copy, which leaves the answer itself alone.
    const auto sorted = [](Json array) {
        std::sort(array.begin(), array.end());
        return array;
    };
    EXPECT_EQ(sorted(call("store|keys", name)), Json({"lang", "volume"}));
    EXPECT_EQ(sorted(call("store|entries", name)),
              Json::parse(R"([["lang","ko"],["volume",0.5]])"));
    // The answer says whether the key was there: true the first time, false once it is gone.
    EXPECT_EQ(call("store|delete", {{"name", "settings.json"}, {"key", "lang"}}), Json(true));
    EXPECT_EQ(call("store|delete", {{"name", "settings.json"}, {"key", "lang"}}), Json(false));
    EXPECT_EQ(call("store|values", name), Json({0.5}));

    call("store|save", name);
    // The file holds the values as a plain object, without the key that was deleted before the
    // save.
    EXPECT_EQ(Json::parse(read_text(file)), Json({{"volume", 0.5}}));
    auto other = app.call("store|get", {{"name", "../escape.json"}, {"key", "x"}});
    EXPECT_FALSE(other) << "store names stay inside the data folder";
}

// A read is answered from a worker, with the value as it was when the read was asked: a change
// sent right after it, without waiting for the answer, is not in it.
TEST_F(StoreTest, AReadAnswersWithTheValueOfWhenItWasAskedForAndChangesAfterItDoNotShow) {
    // The list is long so that preparing its answer takes some time, which gives the changes below
    // a chance to overlap with it.
    Json list = Json::array();
    for (int i = 0; i < 20000; ++i) list.push_back({{"id", std::to_string(i)}, {"n", i}});
    call("store|set", {{"name", "history.json"}, {"key", "sessions"}, {"value", list}});

    // The optional tells "no answer yet" apart from an answer that is an error.
    std::optional<deskview::Result<Json>> read;
    app.commands().dispatch("store|get", {{"name", "history.json"}, {"key", "sessions"}}, "main",
                            [&](deskview::Result<Json> answer) { read = std::move(answer); });
    call("store|set", {{"name", "history.json"}, {"key", "sessions"}, {"value", Json::array()}});
    call("store|delete", {{"name", "history.json"}, {"key", "sessions"}});

    ASSERT_TRUE(facility_test::pump_until([&] { return read.has_value(); }));
    ASSERT_TRUE(*read) << read->error().message;
    // The first star opens the optional and the second the result. The full list is expected,
    // neither the empty array nor null.
    EXPECT_EQ(**read, list);
    // A read asked for now sees the deletion, so the earlier answer was a snapshot and the changes
    // were not lost.
    EXPECT_EQ(call("store|get", {{"name", "history.json"}, {"key", "sessions"}}), Json(nullptr));
}

TEST_F(StoreTest, ChangesAreSavedByTheAutosaveTimerAndAtExit) {
    call("store|set", {{"name", "settings.json"}, {"key", "a"}, {"value", 1}});
    // No save was asked for, so the file can only come from the autosave.
    ASSERT_TRUE(facility_test::pump_until([&] { return fs::exists(file); }));
    EXPECT_EQ(Json::parse(read_text(file)), Json({{"a", 1}}));

    call("store|set", {{"name", "settings.json"}, {"key", "b"}, {"value", 2}});
    app.run_exit_listeners();  // before the timer had a chance to fire
    // The file is read with no waiting in between, so the exit listeners must have finished
    // writing when they return. If they left it to a worker, the last change could be lost with
    // the process.
    EXPECT_EQ(Json::parse(read_text(file)), Json({{"a", 1}, {"b", 2}}));
}

// Saves run off the main thread. Sent in a burst without waiting, as a page that records one
// session after another does, every save answers on the main thread and the file ends with the
// last values, never an older state written after a newer one.
TEST_F(StoreTest, SavesSentInABurstAnswerOnTheMainThreadAndLeaveTheLastValues) {
    constexpr int kRounds = 40;
    // The padding makes each save write about 50 kB, so that saves have a chance to pile up behind
    // one another.
    const std::string padding(50000, 'x');
    const auto main_thread = std::this_thread::get_id();
    int answered = 0;
    int failed = 0;
    int off_main = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(app.call("store|set", {{"name", "settings.json"},
                                           {"key", "list"},
                                           {"value", {{"round", round}, {"padding", padding}}}}));
        // Dispatching without waiting lets the next round change the value while this save may
        // still be running. The callback refers to local counters, which is why the test pumps
        // until the last answer is in.
        app.commands().dispatch("store|save", {{"name", "settings.json"}}, "main",
                                [&](const deskview::Result<Json>& saved) {
                                    ++answered;
                                    if (!saved) ++failed;
                                    // The thread is noted in a counter and checked at the end,
                                    // where one comparison covers all forty answers.
                                    if (std::this_thread::get_id() != main_thread) ++off_main;
                                });
    }
    ASSERT_TRUE(facility_test::pump_until([&] { return answered == kRounds; }));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(off_main, 0);
    // The rounds count from 0, so the last value is 39. A lower number would mean that an older
    // state had overwritten a newer one.
    EXPECT_EQ(Json::parse(read_text(file))["list"]["round"], kRounds - 1);
}

TEST_F(StoreTest, AppendedRecordsAnswerOnTheMainThreadAndAreFoldedIntoTheFileNowAndThen) {
    // 70 is a little above the 64 records expected in the file before any explicit save, so the
    // test passes the point of a fold and leaves a few records over.
    constexpr int kRecords = 70;
    const auto main_thread = std::this_thread::get_id();
    int answered = 0;
    int failed = 0;
    int off_main = 0;
    // One after the other, as the page sends them.
    std::function<void()> next = [&] {
        // `next` starts one append and its callback starts the following one. It is a
        // std::function captured by reference because the lambda has to call itself, so it must
        // live until the last answer.
        app.commands().dispatch("store|append",
                                {{"name", "history.json"},
                                 {"key", "sessions"},
                                 {"record", {{"id", std::to_string(answered)}}}},
                                "main", [&](const deskview::Result<Json>& appended) {
                                    // The count goes up before `next` runs, because it also serves
                                    // as the id. The records get the ids "0" to "69".
                                    ++answered;
                                    if (!appended) ++failed;
                                    if (std::this_thread::get_id() != main_thread) ++off_main;
                                    if (answered < kRecords) next();
                                });
    };
    next();
    ASSERT_TRUE(facility_test::pump_until([&] { return answered == kRecords; }));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(off_main, 0);
    Json sessions = call("store|get", {{"name", "history.json"}, {"key", "sessions"}});
    ASSERT_EQ(sessions.size(), static_cast<std::size_t>(kRecords));
    // New records go to the front by default, so the last id, "69", comes first.
    EXPECT_EQ(sessions.front()["id"], std::to_string(kRecords - 1));

    const fs::path history = file.parent_path() / "history.json";
    ASSERT_TRUE(facility_test::pump_until([&] { return fs::exists(history); }));
    // At least 64 of the 70 records must be there already. The others may still be outside the
    // file, so an exact count would be wrong here.
    EXPECT_GE(Json::parse(read_text(history))["sessions"].size(), 64u);
    call("store|save", {{"name", "history.json"}});
    ASSERT_TRUE(facility_test::pump_until(
        [&] { return Json::parse(read_text(history))["sessions"] == sessions; }));
    // Once the file has all the records, the journal beside it must be gone; one left behind would
    // hold records the file already has.
    EXPECT_FALSE(fs::exists(file.parent_path() / ".history.json..journal"));

    // Without a `match` argument a record is placed by its id, and this one has none.
    auto refused = app.call(
        "store|append", {{"name", "history.json"}, {"key", "sessions"}, {"record", {{"n", 1}}}});
    EXPECT_FALSE(refused);
}

TEST_F(StoreTest, AppendsPlaceRecordsByTheFieldAndAtTheEndTheyAreGiven) {
    // `update` lays the placement over the common arguments, so a case names just the arguments it
    // is about.
    const auto append = [&](const Json& record, const Json& placement) {
        Json args = {{"name", "history.json"}, {"key", "records"}, {"record", record}};
        args.update(placement);
        return app.call("store|append", args);
    };
    const Json by_date = {{"match", "date"}, {"at", "end"}};
    const Json first = {{"date", "01-01"}, {"sessions", {1}}};
    const Json second = {{"date", "01-02"}, {"sessions", {2}}};
    const Json first_again = {{"date", "01-01"}, {"sessions", {1, 3}}};
    // The third record has the date of the first. It takes that record's place, so the list ends
    // as two entries in the old order and not as three.
    for (const Json& record : {first, second, first_again}) {
        EXPECT_TRUE(append(record, by_date)) << record.dump();
    }
    EXPECT_EQ(call("store|get", {{"name", "history.json"}, {"key", "records"}}),
              Json::array({first_again, second}));
    // Absent or null, the placement is the default one: by id, in front.
    EXPECT_TRUE(append({{"id", "x"}}, {{"match", nullptr}, {"at", "front"}}));
    EXPECT_EQ(call("store|get", {{"name", "history.json"}, {"key", "records"}})[0],
              Json({{"id", "x"}}));

    // The cases are an unknown position, an empty field name and a position that is not a string.
    // The record has both a date and an id, so the placement is the one thing that can be refused.
    for (const Json& placement :
         {Json{{"at", "middle"}}, Json{{"match", ""}}, Json{{"match", "date"}, {"at", 1}}}) {
        EXPECT_FALSE(append({{"date", "01-03"}, {"id", "y"}}, placement)) << placement.dump();
    }
    EXPECT_FALSE(append({{"id", "y"}}, by_date)) << "a record without the field it is placed by";
    // The three are the two dated records and "x". The refused appends must have left nothing
    // behind.
    EXPECT_EQ(call("store|get", {{"name", "history.json"}, {"key", "records"}}).size(), 3u);
}

TEST_F(StoreTest, AnAppendedRecordReachesTheFileSoonWithoutASave) {
    call("store|append",
         {{"name", "history.json"}, {"key", "sessions"}, {"record", {{"id", "a"}}}});
    const fs::path history = file.parent_path() / "history.json";
    // The append has been answered and history.json is not there yet, so answering does not wait
    // for the file to be rewritten.
    EXPECT_FALSE(fs::exists(history));
    // Both conditions matter: the file has to exist and the journal has to be gone, which together
    // mean the record has been moved over. The limit of 30 seconds is given explicitly because no
    // save is asked for to hurry this along.
    ASSERT_TRUE(facility_test::pump_until(
        [&] {
            return fs::exists(history) &&
                   !fs::exists(file.parent_path() / ".history.json..journal");
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(Json::parse(read_text(history))["sessions"], Json::array({{{"id", "a"}}}));
}

TEST_F(StoreTest, ACorruptFileIsReportedByLoadAndKeptAside) {
    write_text(file, "{ not json");
    auto loaded = app.call("store|load", {{"name", "settings.json"}});
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("settings.json"), std::string::npos);
    bool kept_aside = false;
    // The name has a varying part after `corrupt-`, so the folder is searched by prefix. The
    // content is compared too, because the point of setting the file aside is that nothing in it
    // is lost.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
            kept_aside = read_text(entry.path()) == "{ not json";
        }
    }
    EXPECT_TRUE(kept_aside);
}

TEST(Store, AnUnwritableDataFolderFailsTheSaveAndKeepsTheValuesInMemory) {
    TempFolder folder;
    write_text(folder.path() / "file", "not a folder");
    // The data folder is said to be a plain file, so no folder for the app can be created below
    // it.
    ScopedEnv env("XDG_DATA_HOME", (folder.path() / "file").string());
    FakeApp app(config_for(kStoreOperations));
    ASSERT_TRUE(deskview::install_store(app));

    // Setting a value succeeds even here, because it changes memory; the trouble with the disk
    // comes out with the save.
    ASSERT_TRUE(app.call("store|set", {{"name", "s.json"}, {"key", "k"}, {"value", "v"}}));
    auto saved = app.call("store|save", {{"name", "s.json"}});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message.find("Not a directory"), std::string::npos)
        << saved.error().message;
    // The failed save must not drop the value, or a page would lose data that a later save could
    // still write.
    EXPECT_EQ(app.call("store|get", {{"name", "s.json"}, {"key", "k"}}).value(), Json("v"));
}

// --- log ---

TEST(LogFacility, PageRecordsGoToTheLogFileNamedAfterTheProduct) {
    TempFolder state_home;
    ScopedEnv env("XDG_STATE_HOME", state_home.path().string());
    FakeApp app(config_for({"log|log"}));
    ASSERT_TRUE(deskview::install_log(
        deskview::app_log_settings(app.config(), deskview::LogLevel::Info, 40000)));
    ASSERT_TRUE(deskview::install_log_facility(app));

    // With no `source` given, the record is marked with the calling window, as `webview:main`. The
    // next call names a source, and that takes its place.
    ASSERT_TRUE(app.call("log|log", {{"level", "info"}, {"message", "player ready"}}));
    ASSERT_TRUE(app.call("log|log", {{"level", "warn"}, {"message", "slow"}, {"source", "timer"}}));
    // The call succeeds although the record is dropped: a level below the minimum is no error for
    // the page. An unknown level such as "loud" is one.
    ASSERT_TRUE(app.call("log|log", {{"level", "debug"}, {"message", "below the minimum"}}));
    auto bad = app.call("log|log", {{"level", "loud"}, {"message", "x"}});
    EXPECT_FALSE(bad);

    // The file is read while the log is still open, so records must reach it as they are logged
    // and not wait in a buffer.
    const std::string text =
        read_text(state_home.path() / "app.murmel.test" / "logs" / "Murmel.log");
    // Searching for a part of the line leaves open what stands before the level. The line break at
    // the end makes sure nothing follows the message.
    EXPECT_NE(text.find("[INFO][webview:main] player ready\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[WARN][timer] slow\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("below the minimum"), std::string::npos) << text;
}

TEST(LogFacility, AnUnwritableFolderIsReportedAndPagesCanStillLog) {
    TempFolder folder;
    write_text(folder.path() / "file", "not a folder");
    ScopedEnv env("XDG_STATE_HOME", (folder.path() / "file").string());
    FakeApp app(config_for({"log|log"}));
    auto opened = deskview::install_log(
        deskview::app_log_settings(app.config(), deskview::LogLevel::Info, 40000));
    // The failure is returned to the caller and not thrown, so the shell can report it and carry
    // on.
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("Not a directory"), std::string::npos);
    // The facility is installed although the log file could not be opened, and pages get a normal
    // answer to their calls.
    ASSERT_TRUE(deskview::install_log_facility(app));
    EXPECT_TRUE(app.call("log|log", {{"level", "error"}, {"message", "to stdout only"}}));
}

// --- http ---

TEST(HttpFacility, EveryRequestIsRefused) {
    // The main window is given `http|fetch`, so the refusal below comes from the facility itself
    // and not from a missing capability.
    FakeApp app(config_for({"http|fetch"}));
    ASSERT_TRUE(deskview::install_http(app));
    // A public address and one on the local machine are refused with the same text, so the answer
    // does not depend on the host.
    for (const char* url : {"https://murmel.app/api/update", "http://127.0.0.1:1/"}) {
        auto fetched = app.call("http|fetch", {{"url", url}});
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error().message, "url not allowed on the configured scope");
    }
}

}  // namespace
