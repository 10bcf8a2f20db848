/*
 * Holds the shell's wording in English and Korean and turns an id, with or without values, into a
 * finished string. The two hand-written lists are sorted at compile time into arrays indexed by
 * TextId, so a lookup is one array access whatever the order of the lists. The text() that takes
 * values gets its pattern from the plain text() and then fills the {} marks from left to right.
 * text_table() hands out the lists as written, where a missing or doubled entry can still be seen;
 * the arrays no longer show a doubled one. Nothing here changes at run time, so calls need no
 * set-up and no order.
 */
#include "shell_texts.hpp"

#include <array>

namespace murmel {

namespace {

using enum TextId;

// An entry's place in this list does not matter, since by_id files it under its id; keeping the
// order of TextId only makes a gap easier to spot. The {} marks are filled by text() and not by a
// format library, so {0} or {:02} would be shown as written. Ranges in the refusals, such as 1 to
// 180 minutes, are plain words here: nothing ties them to the check that refuses a value, so both
// have to change together.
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
    {SleepTimer, "Sleep Timer"},
    {SleepMinutes, "{} minutes"},
    {SleepTwoHours, "2 hours"},
    {SleepFocusEnd, "When the focus timer ends"},
    {SleepOff, "Off"},
    {SleepStopsIn, "Sounds stop in {} min"},
    {SleepFading, "Fading out"},
    {SleepNotSet, "No sleep timer set"},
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
    {UnknownAction, "unknown action {}"},
    {UnknownCommand, "{} (murmel --help lists them)"},
    {ActionNeeds, "{} needs {}"},
    {ActionTakesNothing, "{} takes no parameter"},
    {ActionTakesOne, "{} takes one parameter, {}"},
    {VolumeRange, "volume takes a number from 0 to 1, not {}"},
    {TimerMinutesRange,
     "timer-start takes whole minutes from 1 to 180, or 0 for the stopwatch, not {}"},
    {SleepMinutesRange, "sleep takes whole minutes from 1 to 720, or 0 to turn it off, not {}"},
    {ModeChoice, "mode takes nature or lofi, not {}"},
    {SectionChoice, "preferences takes sounds, timer, history, general or about, not {}"},
    {CallTooManyValues, "the action {} takes one parameter at most"},
    {CallTakesNothing, "the action {} takes no parameter"},
    {CallWrongType, "the action {} takes a parameter of type {}, not {}"},
    {PageReloadedUnanswered, "the page reloaded before it answered; try again"},
    {PageSilentUnanswered, "the page did not answer in time; try again"},
    {QuittingUnanswered, "Murmel is quitting"},
    {ExportWhatChoice, "--what takes focus or listening, not {}"},
    {ExportFormatChoice, "--format takes csv or json, not {}"},
    {ExportNeedsWhat, "export needs --what focus|listening"},
    {ExportNeedsFormat, "export needs --format csv|json"},
    {ExportNeedsFile, "export needs the FILE to write"},
    {ExportOneFile, "export writes one FILE"},
    {ExportUnknownOption, "export has no option {}"},
    {ExportNeedsValue, "{} needs a value"},
    {ExportNeedsAbsolute, "export takes an absolute path as file, not {}"},
    {ExportFailed, "cannot export: {}"},
    {ExportUsage, "Usage: murmel export --what focus|listening --format csv|json FILE"},
    {RunningUnreachable, "the running Murmel cannot be reached"},
    {NotRunning, "Murmel is not running"},
    {ImportPathsAbsolute, "import takes absolute paths of files or folders, not {}"},
    {ImportAddedOne, "Added 1 sound"},
    {ImportAddedMany, "Added {} sounds"},
    {ImportAlready, "{} is already in your sounds"},
    {ImportSkippedOne, "Skipped 1 file that is not audio"},
    {ImportSkippedMany, "Skipped {} files that are not audio"},
    {ImportNothing, "No sounds were added"},
    {ChooseSoundsTitle, "Add your own sounds"},
    {ChooseSoundFolderTitle, "Add the sounds of a folder"},
    {ChooseSoundsAccept, "_Add"},
    {ChooseSoundsCancel, "_Cancel"},
    {ChooseSoundsFilter, "Sound files"},
};

// An id left out here gives an empty text in Korean; there is no step back to English. A sentence
// has to be worded so that its values fit in the order the English one takes them: ActionNeeds
// gets the action first, then what it needs. Where a particle depends on the last sound of a
// value, a double form such as 이(가) covers both cases, because the value is not known when the
// text is written.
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
    {SleepTimer, "취침 타이머"},
    {SleepMinutes, "{}분"},
    {SleepTwoHours, "2시간"},
    {SleepFocusEnd, "집중 타이머가 끝날 때"},
    {SleepOff, "끄기"},
    {SleepStopsIn, "{}분 뒤 소리가 멈춥니다"},
    {SleepFading, "서서히 줄어드는 중"},
    {SleepNotSet, "설정된 취침 타이머 없음"},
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
    {UnknownAction, "알 수 없는 동작 {}"},
    {UnknownCommand, "{} (murmel --help에 목록이 있습니다)"},
    {ActionNeeds, "{}에는 {}이(가) 필요합니다"},
    {ActionTakesNothing, "{}은(는) 인자를 받지 않습니다"},
    {ActionTakesOne, "{}은(는) 인자를 하나만 받습니다: {}"},
    {VolumeRange, "volume은 0에서 1 사이의 숫자를 받습니다 (받은 값: {})"},
    {TimerMinutesRange,
     "timer-start는 1에서 180 사이의 분, 또는 스톱워치의 0을 받습니다 (받은 값: {})"},
    {SleepMinutesRange, "sleep은 1에서 720 사이의 분, 또는 끄기의 0을 받습니다 (받은 값: {})"},
    {ModeChoice, "mode는 nature 또는 lofi를 받습니다 (받은 값: {})"},
    {SectionChoice,
     "preferences는 sounds, timer, history, general, about 중 하나를 받습니다 (받은 값: {})"},
    {CallTooManyValues, "{}은(는) 인자를 하나까지만 받습니다"},
    {CallTakesNothing, "{}은(는) 인자를 받지 않습니다"},
    {CallWrongType, "{}은(는) {} 형식의 인자를 받습니다 (받은 형식: {})"},
    {PageReloadedUnanswered, "창이 응답하기 전에 다시 불러와졌습니다. 다시 시도하세요"},
    {PageSilentUnanswered, "창이 제때 응답하지 않았습니다. 다시 시도하세요"},
    {QuittingUnanswered, "Murmel이 종료하는 중입니다"},
    {ExportWhatChoice, "--what은 focus 또는 listening을 받습니다 (받은 값: {})"},
    {ExportFormatChoice, "--format은 csv 또는 json을 받습니다 (받은 값: {})"},
    {ExportNeedsWhat, "export에는 --what focus|listening이 필요합니다"},
    {ExportNeedsFormat, "export에는 --format csv|json이 필요합니다"},
    {ExportNeedsFile, "export에는 쓸 FILE이 필요합니다"},
    {ExportOneFile, "export는 FILE을 하나만 받습니다"},
    {ExportUnknownOption, "export는 {} 옵션을 모릅니다"},
    {ExportNeedsValue, "{}에는 값이 필요합니다"},
    {ExportNeedsAbsolute, "export의 file은 절대 경로여야 합니다 (받은 값: {})"},
    {ExportFailed, "내보낼 수 없습니다: {}"},
    {ExportUsage, "사용법: murmel export --what focus|listening --format csv|json FILE"},
    {RunningUnreachable, "실행 중인 Murmel에 연결할 수 없습니다"},
    {NotRunning, "Murmel이 실행 중이 아닙니다"},
    {ImportPathsAbsolute, "import는 파일이나 폴더의 절대 경로를 받습니다 (받은 값: {})"},
    {ImportAddedOne, "1개의 소리를 추가했습니다"},
    {ImportAddedMany, "{}개의 소리를 추가했습니다"},
    {ImportAlready, "{}은(는) 이미 내 소리에 있습니다"},
    {ImportSkippedOne, "소리 파일이 아닌 파일 1개를 건너뛰었습니다"},
    {ImportSkippedMany, "소리 파일이 아닌 파일 {}개를 건너뛰었습니다"},
    {ImportNothing, "추가된 소리가 없습니다"},
    {ChooseSoundsTitle, "내 소리 추가"},
    {ChooseSoundFolderTitle, "폴더의 소리 추가"},
    {ChooseSoundsAccept, "추가(_A)"},
    {ChooseSoundsCancel, "취소(_C)"},
    {ChooseSoundsFilter, "소리 파일"},
};

// A table by id; an id the table lacks stays empty.
template <std::size_t N>
constexpr std::array<std::string_view, kTextCount> by_id(const TextEntry (&table)[N]) {
    // The braces start each slot as an empty view, which is what an id without an entry keeps.
    std::array<std::string_view, kTextCount> texts{};
    // Of two entries with the same id the later one wins silently. at() checks the index, so an
    // entry made with Count or a number beyond it cannot land outside the array.
    for (const TextEntry& entry : table) texts.at(static_cast<std::size_t>(entry.id)) = entry.text;
    return texts;
}

// Being constexpr, both arrays are built by the compiler, and an index that at() rejects stops the
// build instead of throwing at start-up. The views point at string literals, which live as long as
// the program.
constexpr auto kEnglishById = by_id(kEnglish);
constexpr auto kKoreanById = by_id(kKorean);

}  // namespace

// The span refers to a constant of this file, so a caller may keep it without copying.
std::span<const TextEntry> text_table(bool korean) {
    // Each array turns into a span in its own return, so the two lists may differ in length; a
    // conditional expression would need one common type for both.
    if (korean) return kKorean;
    return kEnglish;
}

std::string text(TextId id, bool korean) {
    const auto index = static_cast<std::size_t>(id);
    // Count itself and any number cast to a larger id end here with an empty string, before the
    // arrays are read.
    if (index >= kTextCount) return {};
    return std::string(korean ? kKoreanById[index] : kEnglishById[index]);
}

// With ActionNeeds, "{} needs {}" and the values "volume" and "a number" give "volume needs a
// number": the first mark is found at 0 and the search goes on from 2, the second is found at 9
// and leaves from at 11, the pattern's end. An id without a text has an empty pattern, so the
// result is empty and the values are dropped.
std::string text(TextId id, bool korean, std::initializer_list<std::string_view> values) {
    const std::string pattern = text(id, korean);
    std::string filled;
    std::size_t from = 0;
    // Each value goes in as it is: a {} inside one is not filled in turn.
    for (const std::string_view value : values) {
        // Positions count bytes. That suits the Korean texts in UTF-8 too, where the bytes of a
        // brace do not occur inside another character.
        const auto at = pattern.find("{}", from);
        // More values than marks: the surplus ones are left out.
        if (at == std::string::npos) break;
        // The search runs over pattern while the output grows in filled, which is why an inserted
        // value is not scanned again.
        filled.append(pattern, from, at - from).append(value);
        from = at + 2;
    }
    // Adds what follows the last filled mark, including any {} for which no value was given. from
    // is at most the pattern's length, which append accepts as an empty rest.
    return filled.append(pattern, from);
}

}  // namespace murmel
