/*
 * Runs the startup check, the install flow and the status query against a scripted updater and
 * compares what each leaves behind. A test sets the script fields, builds the services with
 * services() and calls one of the flows; the flow calls back into the fixture, which answers from
 * the script and records the call. Labels are recorded by the fake status item and states by the
 * publish callback, so the order of both can be checked step by step. The records pile up for the
 * whole test unless it clears them, and self_updating and package_managed must be set before
 * services() is called.
 */
#include <gtest/gtest.h>

#include <deque>

#include "fake_menu_item.hpp"
#include "tray_menu.hpp"
#include "updater.hpp"

namespace murmel {
namespace {

using deskview::Json;
using testing::FakeMenuItem;

// A tray with recorded items and scripted application services: what the updater finds and
// downloads, how the user answers each dialog.
class UpdateFlow : public ::testing::Test {
  protected:
    // Holds no script of its own: it reads the fixture at the moment of each call, so a test can
    // change the script between two runs. The fixture must outlive it, since it keeps only a
    // reference.
    class FakeUpdater : public deskview::Updater {
      public:
        explicit FakeUpdater(UpdateFlow& flow) : flow_(flow) {}
        // Counts the call before looking at the script, so a check that fails is counted too. The
        // script has three outcomes: an error, a success holding an empty optional when nothing
        // newer exists, and a success holding a version.
        deskview::Result<std::optional<deskview::updater::Release>> check() override {
            ++flow_.checks;
            if (!flow_.offered) return flow_.offered.error();
            if (!*flow_.offered) return std::optional<deskview::updater::Release>();
            deskview::updater::Release release;
            release.version = **flow_.offered;
            return std::optional(release);
        }
        deskview::Result<void> check_installable() override { return flow_.installable; }
        // Plays the chunks first and returns the scripted result afterwards, so a failing install
        // still reports progress, as a package refused after its download would. The version is
        // recorded on entry, which makes an empty downloaded list proof that this was never
        // called.
        deskview::Result<void> download_and_install(
            const deskview::updater::Release& release,
            const deskview::ChunkCallback& on_chunk) override {
            flow_.downloaded.push_back(release.version);
            for (std::size_t chunk : flow_.chunks) on_chunk(chunk, flow_.total);
            return flow_.installed;
        }

      private:
        UpdateFlow& flow_;
    };

    // The tray and the fixture share both items, so a test reads from status_ and action_ what the
    // flow wrote through the tray. The label hook keeps the whole sequence of status texts, where
    // the item itself holds just the current one.
    void SetUp() override {
        tray_->update_status = status_;
        tray_->check_for_updates = action_;
        status_->on_label = [this](const std::string& label) { statuses.push_back(label); };
        registry_.manage(tray_);
    }

    // The two flags are copied here, while the callbacks capture the fixture and read the script
    // when they run. A test that changes self_updating or package_managed therefore needs a new
    // call to services(), but one that changes offered or answers does not.
    UpdateServices services() {
        UpdateServices services;
        services.running_version = "0.4.5";
        services.self_updating = self_updating;
        services.package_managed = package_managed;
        // The count goes up before the scripted error is returned, so obtained == 0 means that no
        // flow even asked for an updater. A success hands over a new fake, owned by the caller.
        services.obtain_updater = [this]() -> deskview::Result<std::unique_ptr<deskview::Updater>> {
            ++obtained;
            if (obtain_error) return deskview::make_error(*obtain_error);
            return std::unique_ptr<deskview::Updater>(std::make_unique<FakeUpdater>(*this));
        };
        // The content is recorded before an answer is looked for, so a dialog that gets no answer
        // still appears in dialogs. Answers are used up in the order the dialogs are asked.
        services.ask = [this](const DialogContent& content) {
            dialogs.push_back(content);
            if (answers.empty()) return false;  // as when the dialog cannot be opened
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        services.emit = [this](const std::string& event, const Json& payload) {
            emitted.emplace_back(event, payload);
        };
        // States are stored as their JSON form, so a test can compare them with plain literals
        // instead of taking the variant apart.
        services.publish_state = [this](const UpdateState& state) {
            published.push_back(update_state_json(state));
        };
        services.restart = [this] { ++restarts; };
        return services;
    }

    // Titles alone are enough to tell which dialogs were asked and in what order; tests look into
    // dialogs for the other texts.
    std::vector<std::string> dialog_titles() const {
        std::vector<std::string> titles;
        for (const DialogContent& dialog : dialogs) titles.push_back(dialog.title);
        return titles;
    }

    // The script.
    bool self_updating = true;
    bool package_managed = false;
    std::optional<std::string> obtain_error;
    // The outer result is the outcome of the check and the inner optional tells whether a newer
    // version exists. The default is an offer of 2.0.0, so a test that leaves the script alone
    // takes the path with an update.
    deskview::Result<std::optional<std::string>> offered{std::optional<std::string>("2.0.0")};
    // With the total of 1000 the running sums are 1, 10, 100 and 1000 bytes, which is 0, 1, 10 and
    // 100 percent.
    std::vector<std::size_t> chunks{1, 9, 90, 900};
    std::optional<std::uint64_t> total = 1000;
    // Both results start out as success; a test assigns an error to make that step fail.
    deskview::Result<void> installable;
    deskview::Result<void> installed;
    std::deque<bool> answers;

    // What happened.
    int obtained = 0;
    int checks = 0;
    std::vector<std::string> downloaded;
    std::vector<DialogContent> dialogs;
    std::vector<std::pair<std::string, Json>> emitted;
    int restarts = 0;
    std::vector<std::string> statuses;
    std::vector<Json> published;

    // Members are destroyed in reverse order of declaration, so statuses, which the label hook
    // writes to, outlives the registry, the tray and the items.
    deskview::StateRegistry registry_;
    std::shared_ptr<TrayMenuState> tray_ =
        std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
    std::shared_ptr<FakeMenuItem> status_ = std::make_shared<FakeMenuItem>("status");
    std::shared_ptr<FakeMenuItem> action_ = std::make_shared<FakeMenuItem>("action");
};

TEST_F(UpdateFlow, StartupCheckShowsTheOutcomeAndAnnouncesAnUpdate) {
    struct Case {
        std::string name;
        std::optional<std::string> obtain_error;
        deskview::Result<std::optional<std::string>> offered;
        std::string status;
        std::string action;
        bool announced;
    };
    // The last row still scripts an offer of 2.0.0, yet expects a failure: without an updater the
    // offer must never be reached. A failed check changes the action to a retry and leaves it
    // enabled.
    const std::vector<Case> cases = {
        {"newer version", std::nullopt, std::optional<std::string>("2.0.0"),
         "⬆ Update available: v2.0.0", "Install update (v2.0.0)", true},
        {"up to date", std::nullopt, std::optional<std::string>(), "✓ Up to date",
         "Check for Updates", false},
        {"check fails", std::nullopt, deskview::make_error("no network"), "⚠ Update check failed",
         "Retry update check", false},
        {"no updater", "public key: none configured", std::optional<std::string>("2.0.0"),
         "⚠ Update check failed", "Retry update check", false},
    };
    for (const Case& c : cases) {
        // The rows share one tray, so the records are emptied for each and the comparison below
        // sees the labels of one run only. The first label must be the checking text whatever
        // state the row before left.
        statuses.clear();
        emitted.clear();
        obtain_error = c.obtain_error;
        offered = c.offered;
        run_startup_update_check(registry_, services());
        EXPECT_EQ(statuses, (std::vector<std::string>{"… Checking for updates", c.status}))
            << c.name;
        EXPECT_EQ(action_->label, c.action) << c.name;
        EXPECT_TRUE(action_->enabled) << c.name;
        if (c.announced) {
            // An assertion that ends the test, since the next lines index the first element.
            ASSERT_EQ(emitted.size(), 1u) << c.name;
            EXPECT_EQ(emitted[0].first, "update-available");
            EXPECT_EQ(emitted[0].second, Json("2.0.0"));
        } else {
            EXPECT_TRUE(emitted.empty()) << c.name;
        }
    }
    // These two are not cleared in the loop, so the checks cover all four rows: the startup check
    // neither asks nor downloads.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(downloaded.empty());
}

TEST_F(UpdateFlow, ConfirmedInstallShowsEachPercentThenRestarts) {
    // The first answer accepts the install, the second belongs to the dialog shown once the update
    // is in place.
    answers = {true, true};
    run_update_install(registry_, services());
    // Four chunks give three labels. The first brings 1 of 1000 bytes, which is 0 percent and
    // renders nothing; the sums 10, 100 and 1000 give 1, 10 and 100 percent.
    EXPECT_EQ(statuses, (std::vector<std::string>{"… Checking for updates",
                                                  "⬆ Update available: v2.0.0", "⬇ Downloading: 1%",
                                                  "⬇ Downloading: 10%", "⬇ Downloading: 100%"}));
    EXPECT_EQ(action_->label, "Install update (v2.0.0)");
    // The action stays disabled after the download. The scripted restart merely counts, so the
    // tray is seen here as the flow left it.
    EXPECT_FALSE(action_->enabled);
    EXPECT_EQ(downloaded, std::vector<std::string>{"2.0.0"});
    EXPECT_EQ(dialog_titles(), (std::vector<std::string>{"Update Available", "Update Ready"}));
    EXPECT_EQ(dialogs[0].message, "New version 2.0.0 is available. Download and install now?");
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(emitted.empty());  // only the startup check announces
}

// The answer to the ready dialog does not decide about the restart: once the update is installed,
// a false leads to the same single restart as a true.
TEST_F(UpdateFlow, ReadyDialogThatCannotOpenStillRestarts) {
    answers = {true};  // the second dialog answers false, as a window that failed to open
    run_update_install(registry_, services());
    EXPECT_EQ(dialog_titles(), (std::vector<std::string>{"Update Available", "Update Ready"}));
    EXPECT_EQ(restarts, 1);
}

// Declining is not an error and does not reset the tray. The available state stays, with its
// action label, so the user can start the install from there later.
TEST_F(UpdateFlow, LaterKeepsTheOfferInTheTray) {
    answers = {false};
    run_update_install(registry_, services());
    EXPECT_EQ(statuses.back(), "⬆ Update available: v2.0.0");
    EXPECT_EQ(action_->label, "Install update (v2.0.0)");
    EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(tray_->update_state()));
    EXPECT_TRUE(downloaded.empty());
    EXPECT_EQ(dialog_titles(), std::vector<std::string>{"Update Available"});
    EXPECT_EQ(restarts, 0);
}

// The one chunk of 500 out of 1000 renders 50 percent before the install result arrives. The error
// then shows in a dialog, not in the tray, and the restart is skipped although a second true was
// scripted.
TEST_F(UpdateFlow, FailedInstallReportsAndKeepsRunning) {
    answers = {true, true};
    chunks = {500};
    installed = deskview::make_error("signature: the package does not match its signature");
    run_update_install(registry_, services());
    EXPECT_EQ(dialog_titles(), (std::vector<std::string>{"Update Available", "Update Error"}));
    EXPECT_EQ(dialogs[1].kind, "error");
    EXPECT_EQ(restarts, 0);
    // Nothing is rendered after the last percent.
    EXPECT_EQ(statuses.back(), "⬇ Downloading: 50%");
    EXPECT_FALSE(action_->enabled);
}

// The installable check comes after the user accepts and before any byte is fetched. Its failure
// has a dialog text of its own, because trying again, which the general error text suggests, would
// not help here.
TEST_F(UpdateFlow, AFolderNoReleaseInstalledIsNotDownloadedAndTheDialogSaysWhy) {
    answers = {true, true};
    installable = deskview::make_error("/home/u/bin was not installed from a release package");
    run_update_install(registry_, services());
    EXPECT_TRUE(downloaded.empty());
    // Has to end the test on a mismatch, because dialogs[1] is read next.
    ASSERT_EQ(dialog_titles(), (std::vector<std::string>{"Update Available", "Update Error"}));
    EXPECT_EQ(dialogs[1].kind, "error");
    EXPECT_EQ(dialogs[1].message,
              "This copy of Murmel was not installed from a release package, so it cannot "
              "replace itself. Please download the new version and install it by hand.");
    EXPECT_EQ(restarts, 0);
    // No progress was rendered, so the last label is still the offer.
    EXPECT_EQ(statuses.back(), "⬆ Update available: v2.0.0");
}

// The user is still told about the version, but the dialog has no cancel label and its true answer
// is not taken as consent to download. Both scripted answers are true to show just that.
TEST_F(UpdateFlow, AnInstallationThePackageManagerOwnsIsNeverDownloaded) {
    package_managed = true;
    answers = {true, true};
    run_update_install(registry_, services());
    EXPECT_TRUE(downloaded.empty());
    ASSERT_EQ(dialog_titles(), (std::vector<std::string>{"Update Available"}));
    EXPECT_EQ(dialogs[0].message,
              "New version 2.0.0 is available. This copy of Murmel was installed by the "
              "system's package manager, so the update comes from there.");
    EXPECT_EQ(dialogs[0].confirm, "Done");
    EXPECT_FALSE(dialogs[0].cancel);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(statuses.back(), "⬆ Update available: v2.0.0");
}

// A build without a release key or endpoint: every entry point says so and none checks.
TEST_F(UpdateFlow, ABuildThatDoesNotUpdateItselfMakesNoCheck) {
    self_updating = false;
    answers = {true, true};
    run_startup_update_check(registry_, services());
    // Comparing the whole list shows that the checking label never appeared, not merely that the
    // last label is right.
    EXPECT_EQ(statuses, std::vector<std::string>{"This build does not update itself"});
    EXPECT_EQ(action_->label, "Check for Updates");
    EXPECT_TRUE(action_->enabled);
    run_update_install(registry_, services());
    EXPECT_EQ(statuses.back(), "This build does not update itself");
    auto status = update_status(registry_, services());
    ASSERT_TRUE(status) << status.error().message;
    // The query answers false here, which a page can tell from null for up to date and from a
    // string for a new version.
    EXPECT_EQ(*status, Json(false));
    EXPECT_EQ(obtained, 0);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(std::holds_alternative<UpdatesOff>(tray_->update_state()));
}

// A percent needs a total. Without one the chunks still arrive but render nothing, so the offer
// stays as the last label while the install goes on to its restart.
TEST_F(UpdateFlow, DownloadWithoutTotalShowsNoPercent) {
    answers = {true, true};
    total = std::nullopt;
    run_update_install(registry_, services());
    EXPECT_EQ(statuses.back(), "⬆ Update available: v2.0.0");
    EXPECT_EQ(restarts, 1);
}

TEST_F(UpdateFlow, NothingToInstallStopsWithoutADialog) {
    struct Case {
        std::optional<std::string> obtain_error;
        deskview::Result<std::optional<std::string>> offered;
        std::string status;
    };
    // Labels pile up over the three rows, so each row looks at the last one only. No answers are
    // scripted, and none are needed: a run that finds nothing to install ends before the first
    // dialog.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, std::optional<std::string>(), "✓ Up to date"},
             {std::nullopt, deskview::make_error("HTTP status 500"), "⚠ Update check failed"},
             {"bad key", std::optional<std::string>("2.0.0"), "⚠ Update check failed"}}) {
        obtain_error = c.obtain_error;
        offered = c.offered;
        run_update_install(registry_, services());
        EXPECT_EQ(statuses.back(), c.status);
    }
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(downloaded.empty());
}

TEST_F(UpdateFlow, DialogsFollowTheTrayLanguageAtTheStart) {
    // The language is set before the run, and the dialogs and the progress label must both follow
    // it, though they come from different places.
    tray_->set_lang("ko");
    answers = {true, true};
    run_update_install(registry_, services());
    EXPECT_EQ(dialog_titles(), (std::vector<std::string>{"업데이트 가능", "업데이트 완료"}));
    EXPECT_EQ(dialogs[0].message, "새 버전 2.0.0이 준비되었습니다. 지금 다운로드하고 설치할까요?");
    EXPECT_EQ(statuses.back(), "⬇ 다운로드 중: 100%");
}

// The About section's check is the startup check: whatever the tray showed before, its
// outcome is the one state, in the tray and told to the pages.
TEST_F(UpdateFlow, StatusQuerySetsTheOneStateTheTrayShows) {
    struct Case {
        std::optional<std::string> obtain_error;
        deskview::Result<std::optional<std::string>> offered;
        std::optional<Json> answer;
        std::string error;
        std::string status;
        Json state;
    };
    // An answer of Json(nullptr) is a value that means up to date, while std::nullopt means that
    // the query returns an error. The up-to-date state carries the running version 0.4.5, since no
    // other version was offered.
    const std::vector<Case> cases = {
        {std::nullopt, std::optional<std::string>("0.5.0"), Json("0.5.0"), "",
         "⬆ Update available: v0.5.0", Json{{"state", "available"}, {"version", "0.5.0"}}},
        {std::nullopt, std::optional<std::string>(), Json(nullptr), "", "✓ Up to date",
         Json{{"state", "upToDate"}, {"version", "0.4.5"}}},
        {std::nullopt, deskview::make_error("cannot fetch: HTTP status 500"), std::nullopt,
         "cannot fetch: HTTP status 500", "⚠ Update check failed", Json{{"state", "failed"}}},
        {"public key: none configured", std::optional<std::string>("2.0.0"), std::nullopt,
         "public key: none configured", "⚠ Update check failed", Json{{"state", "failed"}}},
    };
    for (const Case& c : cases) {
        // Sets a state that differs from the expected outcome in the first two rows. It comes
        // before the clearing, so the label it renders is not counted as part of the query.
        apply_update_state(registry_, UpdateFailed{});  // as after a startup check that failed
        statuses.clear();
        published.clear();
        obtain_error = c.obtain_error;
        offered = c.offered;
        auto answer = update_status(registry_, services());
        if (c.answer) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(*answer, *c.answer);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message, c.error);
        }
        EXPECT_EQ(statuses, (std::vector<std::string>{"… Checking for updates", c.status}))
            << c.status;
        // Exactly two states are told for each query, the checking one and the outcome, matching
        // the two labels above.
        EXPECT_EQ(published, (std::vector<Json>{Json{{"state", "checking"}}, c.state})) << c.status;
        EXPECT_EQ(update_state_json(tray_->update_state()), c.state);
    }
    EXPECT_TRUE(emitted.empty());  // only the startup check announces an update
}

TEST_F(UpdateFlow, EveryStateChangeOfTheFlowsIsToldToThePages) {
    answers = {true, true};
    // The running sums are 500 and 1000 of 1000, so two downloading states are expected, at 50 and
    // 100 percent.
    chunks = {500, 500};
    run_update_install(registry_, services());
    EXPECT_EQ(published, (std::vector<Json>{Json{{"state", "checking"}},
                                            Json{{"state", "available"}, {"version", "2.0.0"}},
                                            Json{{"state", "downloading"}, {"percent", 50}},
                                            Json{{"state", "downloading"}, {"percent", 100}}}));
    // A new services() call follows, as the flag is copied when the services are built.
    self_updating = false;
    run_startup_update_check(registry_, services());
    EXPECT_EQ(published.back(), (Json{{"state", "off"}}));
}

}  // namespace
}  // namespace murmel
