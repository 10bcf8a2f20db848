/*
 * Checks three parts of the updater that need no network and no tray: the percents a download
 * renders, the texts of the dialogs, and whether an executable belongs to the package manager. The
 * first two work on plain values, while the last needs a scratch folder with a real symbolic link,
 * because the answer depends on where the link leads.
 */
#include "updater.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace murmel {
namespace {

// Feeds chunks to one download; the percents it would render.
std::vector<int> rendered(const std::vector<std::size_t>& chunks,
                          std::optional<std::uint64_t> total) {
    // A new counter for each call, so the bytes of one row do not carry over into the next.
    DownloadProgress progress;
    std::vector<int> percents;
    for (std::size_t chunk : chunks) {
        // The condition asks whether a percent was returned, not whether it is above zero, so a
        // returned 0 would be listed and would fail the rows that expect none.
        if (auto percent = progress.add(chunk, total)) percents.push_back(*percent);
    }
    return percents;
}

TEST(DownloadProgress, RendersEachWholePercentOnceAsItRises) {
    struct Case {
        std::vector<std::size_t> chunks;
        std::optional<std::uint64_t> total;
        std::vector<int> percents;
    };
    // Percents are cut down, not rounded: 29 of 100 gives 28, and one more byte gives 30, so 29 is
    // never shown. In the row held at 255 the sums are 100, 300 and 600; the last two both end at
    // 255, which is rendered once. With a total of 0, a first byte goes straight to 255, while an
    // empty chunk renders nothing.
    const std::vector<Case> cases = {
        // The first chunk is 0 %, which is not rendered.
        {{1, 9, 90, 900}, 1000, {1, 10, 100}},
        // (29 / 100) x 100 is 28.999999999999996 in double precision.
        {{29}, 100, {28}},
        {{29, 1}, 100, {28, 30}},
        // Many chunks within one percent render it once.
        {std::vector<std::size_t>(1000, 1), 100000, {1}},
        {{}, 100, {}},
        {{50, 50}, std::nullopt, {}},
        // More than announced is held at 255.
        {{100, 200, 300}, 100, {100, 255}},
        {{5}, 0, {255}},
        {{0}, 0, {}},
    };
    for (const Case& c : cases) {
        // The message prints 0 for a missing total as well as for a total of 0; the comparison
        // itself keeps them apart.
        EXPECT_EQ(rendered(c.chunks, c.total), c.percents)
            << c.chunks.size() << " chunks of " << c.total.value_or(0);
    }
}

TEST(UpdateDialogs, TextsInBothLanguages) {
    // This dialog is checked by itself because it is the one here with a cancel label; the flag
    // selects Korean when true.
    const DialogContent available = update_available_dialog("2.0.0", false);
    EXPECT_EQ(available.title, "Update Available");
    EXPECT_EQ(available.message, "New version 2.0.0 is available. Download and install now?");
    EXPECT_EQ(available.kind, "update");
    EXPECT_EQ(available.confirm, "Install");
    EXPECT_EQ(available.cancel, "Later");
    const DialogContent available_ko = update_available_dialog("2.0.0", true);
    EXPECT_EQ(available_ko.title, "업데이트 가능");
    EXPECT_EQ(available_ko.message,
              "새 버전 2.0.0이 준비되었습니다. 지금 다운로드하고 설치할까요?");
    EXPECT_EQ(available_ko.confirm, "설치");
    EXPECT_EQ(available_ko.cancel, "나중에");

    // There is no column for cancel, since each row expects it to be empty, which the loop checks
    // once for all.
    struct Case {
        DialogContent content;
        std::string title, message, kind, confirm;
    };
    for (const Case& c : std::vector<Case>{
             {update_ready_dialog(false), "Update Ready",
              "Update installed. Murmel will restart to apply it.", "success", "Done"},
             {update_ready_dialog(true), "업데이트 완료",
              "업데이트가 설치되었습니다. Murmel를 다시 시작합니다.", "success", "확인"},
             {update_error_dialog(false), "Update Error",
              "Failed to download or install the update. Please try again.", "error", "Done"},
             {update_error_dialog(true), "업데이트 오류",
              "업데이트 다운로드/설치에 실패했습니다. 다시 시도해 주세요.", "error", "확인"},
             {update_not_replaceable_dialog(false), "Update Error",
              "This copy of Murmel was not installed from a release package, so it cannot "
              "replace itself. Please download the new version and install it by hand.",
              "error", "Done"},
             {update_from_package_manager_dialog("2.0.0", false), "Update Available",
              "New version 2.0.0 is available. This copy of Murmel was installed by the "
              "system's package manager, so the update comes from there.",
              "update", "Done"},
             {update_from_package_manager_dialog("2.0.0", true), "업데이트 가능",
              "새 버전 2.0.0이 준비되었습니다. 이 Murmel은 시스템의 패키지 관리자로 설치되었으니 "
              "패키지 관리자에서 업데이트해 주세요.",
              "update", "확인"},
             {update_not_replaceable_dialog(true), "업데이트 오류",
              "이 Murmel은 릴리스 패키지로 설치되지 않아 스스로 교체할 수 없습니다. 새 버전을 "
              "내려받아 직접 설치해 주세요.",
              "error", "확인"}}) {
        EXPECT_EQ(c.content.title, c.title);
        EXPECT_EQ(c.content.message, c.message);
        EXPECT_EQ(c.content.kind, c.kind);
        EXPECT_EQ(c.content.confirm, c.confirm);
        EXPECT_FALSE(c.content.cancel) << c.title;
    }
}

TEST(PackageManaged, FollowsWhereTheExecutableReallyLives) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("murmel-managed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "bin");
    // The link lies in the scratch folder but leads into /usr/bin, so a test of the path text
    // alone would give the wrong answer for it.
    std::filesystem::create_symlink("/usr/bin/env", scratch / "bin" / "linked");
    struct Case {
        std::filesystem::path executable;
        bool managed;
    };
    // The path bin/murmel is never created, so the function must also answer for a file that does
    // not exist. The linked row is managed because of its target, although its neighbour in the
    // same folder is not.
    for (const Case& c : std::vector<Case>{
             {"/usr/bin/murmel", true},
             {"/usr/lib/murmel/murmel", true},
             {scratch / "bin" / "murmel", false},
             {scratch / "bin" / "linked", true},
         }) {
        EXPECT_EQ(is_package_managed(c.executable), c.managed) << c.executable;
    }
    // Removes the link itself and not the file it leads to, as remove_all does not follow symbolic
    // links.
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace murmel
