// sounds|... as a page calls them, with the events every page hears.
#include "sounds_facility.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "facility_fake_app.hpp"
#include "wav_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using deskview::Json;
using facility_test::FakeApp;
using facility_test::ScopedEnv;
using facility_test::TempFolder;

deskview::AppConfig sounds_config() {
    deskview::AppConfig config;
    config.identifier = "app.murmel.test";
    config.capabilities = facility_test::main_window_may_call(
        {"sounds|list", "sounds|import", "sounds|choose", "sounds|rename", "sounds|remove"});
    return config;
}

class SoundsFacility : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(music);
        auto installed = deskview::install_sounds(app, {-20.0});
        ASSERT_TRUE(installed) << installed.error().message;
        for (const char* event : {"sounds-changed", "sounds-import-progress"}) {
            app.events().listen(event, [this, event](const Json& payload) {
                const std::lock_guard lock(mutex);
                heard.emplace_back(event, payload);
            });
        }
    }

    std::vector<Json> events_named(const std::string& name) {
        const std::lock_guard lock(mutex);
        std::vector<Json> found;
        for (const auto& [event, payload] : heard)
            if (event == name) found.push_back(payload);
        return found;
    }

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
    EXPECT_NEAR(sound["gainDb"].get<double>(), 6, 0.3);
    EXPECT_EQ((*report)["skipped"], 0);
    EXPECT_TRUE((*report)["failed"].empty());

    const auto progress = events_named("sounds-import-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()["fraction"], 1.0);
    EXPECT_EQ(progress.back()["index"], 1);
    EXPECT_EQ(progress.back()["total"], 1);
    EXPECT_EQ(progress.back()["path"], (music / "Long tone.wav").string());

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
    ASSERT_TRUE(
        facility_test::pump_until([&] { return events_named("sounds-changed").size() == 3; }));
}

TEST_F(SoundsFacility, RefusesPathsAndIdsThatAreNotItsOwn) {
    EXPECT_FALSE(app.call("sounds|import", {{"paths", {"music/a.wav"}}}));
    EXPECT_FALSE(app.call("sounds|import", {{"paths", {42}}}));
    EXPECT_FALSE(app.call("sounds|rename", {{"id", "rain"}, {"name", "x"}}));
    EXPECT_FALSE(app.call("sounds|remove", {{"id", "../sounds"}}));
    EXPECT_TRUE(events_named("sounds-changed").empty());
}

}  // namespace
