#include "shell_texts.hpp"

#include <array>

namespace murmel {

namespace {

using enum TextId;

constexpr TextEntry kEnglish[] = {
    {ShowWindow, "Show Window"},
    {VersionLabel, "Version {}"},
    {UpdateChecking, "… Checking for updates"},
    {UpdateAvailableStatus, "⬆ Update available: v{}"},
    {InstallUpdate, "Install update (v{})"},
    {Downloading, "⬇ Downloading: {}%"},
    {UpToDate, "✓ Up to date"},
    {UpdateCheckFailed, "⚠ Update check failed"},
    {UpdatesOff, "This build does not update itself"},
    {CheckForUpdates, "Check for Updates"},
    {RetryUpdateCheck, "Retry update check"},
    {Success, "Success"},
    {Error, "Error"},
    {Done, "Done"},
    {UpdateAvailableTitle, "Update Available"},
    {UpdateReadyTitle, "Update Ready"},
    {UpdateErrorTitle, "Update Error"},
    {Install, "Install"},
    {Later, "Later"},
    {AutostartEnabled, "Start at Login has been enabled."},
    {AutostartDisabled, "Start at Login has been disabled."},
    {AutostartEnableFailed, "Failed to enable autostart: {}"},
    {AutostartDisableFailed, "Failed to disable autostart: {}"},
    {UpdateAvailableMessage, "New version {} is available. Download and install now?"},
    {UpdateReadyMessage, "Update installed. Murmel will restart to apply it."},
    {UpdateFailedMessage, "Failed to download or install the update. Please try again."},
    {NotReplaceableMessage,
     "This copy of Murmel was not installed from a release package, so it cannot replace "
     "itself. Please download the new version and install it by hand."},
    {PackageManagerMessage,
     "New version {} is available. This copy of Murmel was installed by the system's package "
     "manager, so the update comes from there."},
    {ChooseSoundsTitle, "Add your own sounds"},
    {ChooseSoundFolderTitle, "Add the sounds of a folder"},
    {ChooseSoundsAccept, "_Add"},
    {ChooseSoundsCancel, "_Cancel"},
    {ChooseSoundsFilter, "Sound files"},
};

constexpr TextEntry kKorean[] = {
    {ShowWindow, "창 보기"},
    {VersionLabel, "버전 {}"},
    {UpdateChecking, "… 업데이트 확인 중"},
    {UpdateAvailableStatus, "⬆ 업데이트 가능: v{}"},
    {InstallUpdate, "업데이트 설치 (v{})"},
    {Downloading, "⬇ 다운로드 중: {}%"},
    {UpToDate, "✓ 최신 버전"},
    {UpdateCheckFailed, "⚠ 업데이트 확인 실패"},
    {UpdatesOff, "이 빌드는 스스로 업데이트하지 않습니다"},
    {CheckForUpdates, "업데이트 확인"},
    {RetryUpdateCheck, "업데이트 다시 확인"},
    {Success, "성공"},
    {Error, "오류"},
    {Done, "확인"},
    {UpdateAvailableTitle, "업데이트 가능"},
    {UpdateReadyTitle, "업데이트 완료"},
    {UpdateErrorTitle, "업데이트 오류"},
    {Install, "설치"},
    {Later, "나중에"},
    {AutostartEnabled, "로그인 시 자동 실행이 설정되었습니다."},
    {AutostartDisabled, "로그인 시 자동 실행이 해제되었습니다."},
    {AutostartEnableFailed, "자동 실행 설정에 실패했습니다: {}"},
    {AutostartDisableFailed, "자동 실행 해제에 실패했습니다: {}"},
    {UpdateAvailableMessage, "새 버전 {}이 준비되었습니다. 지금 다운로드하고 설치할까요?"},
    {UpdateReadyMessage, "업데이트가 설치되었습니다. Murmel를 다시 시작합니다."},
    {UpdateFailedMessage, "업데이트 다운로드/설치에 실패했습니다. 다시 시도해 주세요."},
    {NotReplaceableMessage,
     "이 Murmel은 릴리스 패키지로 설치되지 않아 스스로 교체할 수 없습니다. 새 버전을 내려받아 "
     "직접 설치해 주세요."},
    {PackageManagerMessage,
     "새 버전 {}이 준비되었습니다. 이 Murmel은 시스템의 패키지 관리자로 설치되었으니 패키지 "
     "관리자에서 업데이트해 주세요."},
    {ChooseSoundsTitle, "내 소리 추가"},
    {ChooseSoundFolderTitle, "폴더의 소리 추가"},
    {ChooseSoundsAccept, "추가(_A)"},
    {ChooseSoundsCancel, "취소(_C)"},
    {ChooseSoundsFilter, "소리 파일"},
};

// A table by id; an id the table lacks stays empty.
template <std::size_t N>
constexpr std::array<std::string_view, kTextCount> by_id(const TextEntry (&table)[N]) {
    std::array<std::string_view, kTextCount> texts{};
    for (const TextEntry& entry : table) texts.at(static_cast<std::size_t>(entry.id)) = entry.text;
    return texts;
}

constexpr auto kEnglishById = by_id(kEnglish);
constexpr auto kKoreanById = by_id(kKorean);

}  // namespace

std::span<const TextEntry> text_table(bool korean) {
    if (korean) return kKorean;
    return kEnglish;
}

std::string text(TextId id, bool korean) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= kTextCount) return {};
    return std::string(korean ? kKoreanById[index] : kEnglishById[index]);
}

std::string text(TextId id, bool korean, std::string_view value) {
    std::string filled = text(id, korean);
    if (const auto at = filled.find("{}"); at != std::string::npos) filled.replace(at, 2, value);
    return filled;
}

}  // namespace murmel
