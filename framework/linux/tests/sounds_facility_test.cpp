// sounds|... as a page calls them, with the events every page hears.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../core/loop_mix.hpp"
#include "facilities.hpp"
#include "facility_fake_app.hpp"
#include "wav_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using deskview::Json;
using deskview::Result;
using facility_test::FakeApp;
using facility_test::ScopedEnv;
using facility_test::TempFolder;

// Drives the sound commands through a fake app as a page would, and checks the answers together
// with the events sent to every page. The configuration lets the main window call the commands
// used here, and the fixture installs the facility and records its events. Events can arrive after
// a command has answered, so the tests pump the main loop until the expected ones are there. The
// chooser is worked through its real GTK dialog, and the mixer is asked to load a sound by its id.
deskview::AppConfig sounds_config() {
    deskview::AppConfig config;
    config.identifier = "app.murmel.test";
    config.capabilities = facility_test::main_window_may_call(
        {"sounds|list", "sounds|import", "sounds|choose", "sounds|rename", "sounds|remove",
         "mixer|load", "mixer|play", "mixer|close"});
    return config;
}

class SoundsFacility : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(music);
        // Takes the target loudness and a function that supplies the chooser's texts; the title
        // set here is looked for on the dialog later.
        auto installed = deskview::install_sounds(app, {-20.0, [] {
                                                            deskview::ChooserTexts texts;
                                                            texts.files_title = "Pick some sounds";
                                                            return texts;
                                                        }});
        ASSERT_TRUE(installed) << installed.error().message;
        for (const char* event : {"sounds-changed", "sounds-import-progress"}) {
            app.events().listen(event, [this, event](const Json& payload) {
                // Guards heard, which the listener fills and events_named reads.
                const std::lock_guard lock(mutex);
                heard.emplace_back(event, payload);
            });
        }
    }

    // Returns copies of the payloads in the order they were heard, so the caller can look at them
    // without holding the lock.
    std::vector<Json> events_named(const std::string& name) {
        const std::lock_guard lock(mutex);
        std::vector<Json> found;
        for (const auto& [event, payload] : heard)
            if (event == name) found.push_back(payload);
        return found;
    }

    // The order counts: the data folder is made from home, and XDG_DATA_HOME has to be set before
    // app is built, or the facility could work on the user's own sounds.
    TempFolder home;
    ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
    fs::path music = home.path() / "music";
    FakeApp app{sounds_config()};
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> heard;
};

TEST_F(SoundsFacility, AnImportTellsItsProgressAndEveryPageTheNewList) {
    facility_test::write_tone(music / "Long tone.wav", 60, -26);
    auto report = app.call("sounds|import", {{"paths", {(music / "Long tone.wav").string()}}});
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ((*report)["added"].size(), 1U) << report->dump();
    const Json sound = (*report)["added"][0];
    EXPECT_EQ(sound["name"], "Long tone");
    // A tone at -26 needs 6 dB to reach the target of -20.
    EXPECT_NEAR(sound["gainDb"].get<double>(), 6, 0.3);
    EXPECT_EQ((*report)["skipped"], 0);
    EXPECT_TRUE((*report)["failed"].empty());

    const auto progress = events_named("sounds-import-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()["fraction"], 1.0);
    // The index counts from 1, so a single file is 1 of 1.
    EXPECT_EQ(progress.back()["index"], 1);
    EXPECT_EQ(progress.back()["total"], 1);
    EXPECT_EQ(progress.back()["path"], (music / "Long tone.wav").string());

    // The command has answered by now, but the event may still be waiting in the main loop.
    ASSERT_TRUE(facility_test::pump_until([&] { return !events_named("sounds-changed").empty(); }));
    const Json changed = events_named("sounds-changed").back();
    EXPECT_EQ(changed["sounds"][0], sound);

    auto renamed = app.call("sounds|rename", {{"id", sound["id"]}, {"name", "Hum"}});
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ((*renamed)["name"], "Hum");
    auto removed = app.call("sounds|remove", {{"id", sound["id"]}});
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, (Json{{"id", sound["id"]}, {"name", "Hum"}}));
    auto list = app.call("sounds|list");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (Json{{"sounds", Json::array()}, {"removed", {{sound["id"], "Hum"}}}}));
    // Three changes in all: the import, the renaming and the removal each tell the pages once.
    ASSERT_TRUE(
        facility_test::pump_until([&] { return events_named("sounds-changed").size() == 3; }));
}

TEST_F(SoundsFacility, RefusesPathsAndIdsThatAreNotItsOwn) {
    // The four calls are a relative path, a path that is no string, an id without the custom-
    // prefix, and an id that reads like a path.
    EXPECT_FALSE(app.call("sounds|import", {{"paths", {"music/a.wav"}}}));
    EXPECT_FALSE(app.call("sounds|import", {{"paths", {42}}}));
    EXPECT_FALSE(app.call("sounds|rename", {{"id", "rain"}, {"name", "x"}}));
    EXPECT_FALSE(app.call("sounds|remove", {{"id", "../sounds"}}));
    // A refused call must not make the pages load their lists again.
    EXPECT_TRUE(events_named("sounds-changed").empty());
}

// The chooser's own dialog (GtkFileChooserNative shows one when no portal is used) once open.
GtkFileChooserDialog* open_chooser() {
    GtkFileChooserDialog* found = nullptr;
    // Pumps until a dialog shows up. If none does in time, found is still null and the caller's
    // ASSERT_NE reports it.
    facility_test::pump_until([&found] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            // A dialog that was answered earlier may still be among the toplevels; asking for a
            // visible one avoids picking it.
            if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
                gtk_widget_get_visible(GTK_WIDGET(item->data)))
                found = GTK_FILE_CHOOSER_DIALOG(item->data);
        }
        // The list belongs to the caller but the windows in it do not, so only its links are
        // freed.
        g_list_free(windows);
        return found != nullptr;
    });
    return found;
}

TEST_F(SoundsFacility, TheChooserImportsWhatWasChosenAndACancelAddsNothing) {
    // Without the portal, GTK shows its own dialog in this process, where the test can find and
    // answer it.
    ScopedEnv no_portal{"GTK_USE_PORTAL", "0"};
    facility_test::write_tone(music / "a.wav", 1, -20);
    facility_test::write_tone(music / "b.wav", 1, -23);
    // Empty until the command has answered; the Result inside then tells success from failure.
    std::optional<Result<Json>> answer;
    // Uses dispatch with a callback, because the answer comes only after the dialog is closed, and
    // it is this same thread that has to close it.
    const auto choose = [&](bool folders) {
        answer.reset();
        app.commands().dispatch(
            "sounds|choose", {{"folders", folders}}, "main",
            [&answer](Result<Json> result) { answer.emplace(std::move(result)); });
    };

    choose(false);
    GtkFileChooserDialog* dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Pick some sounds")
        << "the application's words";
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(facility_test::pump_until([&] { return answer.has_value(); }));
    // Cancelling is a success with cancelled set and nothing added, not an error.
    ASSERT_TRUE(*answer);
    EXPECT_EQ((**answer)["cancelled"], true);
    EXPECT_TRUE((**answer)["added"].empty());

    choose(true);
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), music.c_str()));
    // GTK takes up the selection only as the main loop runs; accepting the dialog at once could
    // hand over an empty choice.
    facility_test::pump_until([&] {
        GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        const bool ready = chosen != nullptr;
        // Both the list and the names in it are allocated for the caller, so each poll frees them
        // together.
        g_slist_free_full(chosen, g_free);
        return ready;
    });
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Allows more time than usual, since two files are decoded before the answer comes.
    ASSERT_TRUE(
        facility_test::pump_until([&] { return answer.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(*answer) << answer->error().message;
    EXPECT_EQ((**answer)["added"].size(), 2U) << (**answer).dump();
    EXPECT_FALSE((**answer).contains("cancelled"));
}

TEST_F(SoundsFacility, TheMixerPlaysAnOwnSoundFromTheListAndNothingElse) {
    // No sound server: the output falls back to a sink that only keeps time.
    ScopedEnv no_server{"PULSE_SERVER", "unix:/nonexistent/pulse/native"};
    ASSERT_TRUE(deskview::install_mixer(app));
    facility_test::write_tone(music / "tone.wav", 3, -30, 1);
    auto report = app.call("sounds|import", {{"paths", {(music / "tone.wav").string()}}});
    ASSERT_TRUE(report && (*report)["added"].size() == 1) << (report ? report->dump() : "");
    const std::string id = (*report)["added"][0]["id"];
    // With the original gone, the mixer can load the sound only from the library's copy.
    fs::remove(music / "tone.wav");

    // The source is "own:" and the sound's id. Three seconds at 44100 frames are 132300; less the
    // 11025 of the crossfade, 121275 are left.
    auto loaded = app.call("mixer|load", {{"id", id}, {"src", "own:" + id}});
    ASSERT_TRUE(loaded) << loaded.error().message;
    // A quarter of a second shorter: the tail is crossfaded into the head.
    EXPECT_EQ(*loaded,
              (Json{{"frames", 3 * 44100 - 11025}, {"channels", 1}, {"sampleRate", 44100}}));
    EXPECT_TRUE(app.call("mixer|play", {{"id", id}, {"gain", 1}}));
    EXPECT_TRUE(app.state().get<deskview::LoopMix>()->heard(id));

    // An id that is not in the list, a path leading out of the folder, and a good id with a slash
    // after it: the id has to match as a whole.
    for (const std::string& src : {std::string("own:custom-000000000000"),
                                   std::string("own:../../sounds.json"), "own:" + id + "/"}) {
        auto refused = app.call("mixer|load", {{"id", "other"}, {"src", src}});
        EXPECT_FALSE(refused) << src;
    }
    EXPECT_TRUE(app.call("mixer|close"));
}

}  // namespace
