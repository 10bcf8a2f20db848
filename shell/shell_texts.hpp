// The texts the shell shows itself (tray labels it sets, the update status, its dialogs, the
// answers to other programs' actions and to `murmel ...`), one table per tray language. The
// pages' texts live with the pages. Both languages take a text's values in the same order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace murmel {

enum class TextId : std::size_t {
    // Tray items the shell labels itself.
    ShowWindow,
    VersionLabel,  // {} is the version
    // The Update status and Check for Updates items.
    UpdateChecking,
    UpdateAvailableStatus,  // {} is the version
    InstallUpdate,          // {} is the version
    Downloading,            // {} is the whole percent
    UpToDate,
    UpdateCheckFailed,
    UpdatesOff,
    CheckForUpdates,
    RetryUpdateCheck,
    // The Sleep Timer submenu.
    SleepTimer,
    SleepMinutes,  // {} is the number of minutes
    SleepTwoHours,
    SleepFocusEnd,
    SleepOff,
    SleepStopsIn,  // {} is the minutes left
    SleepFading,
    SleepNotSet,
    // Dialog titles and buttons.
    Success,
    Error,
    Done,
    UpdateAvailableTitle,
    UpdateReadyTitle,
    UpdateErrorTitle,
    Install,
    Later,
    // Dialog messages.
    AutostartEnabled,
    AutostartDisabled,
    AutostartEnableFailed,   // {} is the error
    AutostartDisableFailed,  // {} is the error
    UpdateAvailableMessage,  // {} is the version
    UpdateReadyMessage,
    UpdateFailedMessage,
    NotReplaceableMessage,
    PackageManagerMessage,  // {} is the version
    // Why another program's action or a `murmel ...` command is refused.
    UnknownAction,       // {} is the quoted name
    UnknownCommand,      // {} is the UnknownAction text; points to --help
    ActionNeeds,         // {} the action, {} what it needs
    ActionTakesNothing,  // {} is the action
    ActionTakesOne,      // {} the action, {} its parameter
    VolumeRange,         // {} is what was given
    TimerMinutesRange,   // {} is what was given
    SleepMinutesRange,   // {} is what was given
    ModeChoice,          // {} is what was given
    SectionChoice,       // {} is what was given
    CallTooManyValues,   // {} is the action
    CallTakesNothing,    // {} is the action
    CallWrongType,       // {} the action, {} its type, {} the type given
    PageReloadedUnanswered,
    PageSilentUnanswered,
    QuittingUnanswered,
    // Why `murmel export` or an export action is refused, and its usage line.
    ExportWhatChoice,    // {} is what was given, quoted
    ExportFormatChoice,  // {} is what was given, quoted
    ExportNeedsWhat,
    ExportNeedsFormat,
    ExportNeedsFile,
    ExportOneFile,
    ExportUnknownOption,  // {} is the option, quoted
    ExportNeedsValue,     // {} is the option
    ExportNeedsAbsolute,  // {} is the file given, quoted
    ExportFailed,         // {} is the reason
    ExportUsage,
    // What `murmel <action>` prints when no running Murmel takes it.
    RunningUnreachable,
    NotRunning,
    // What `murmel import` prints, and why its paths are refused.
    ImportPathsAbsolute,  // {} is the path given, quoted
    ImportAddedOne,
    ImportAddedMany,  // {} is the number
    ImportAlready,    // {} is the sound's name
    ImportSkippedOne,
    ImportSkippedMany,  // {} is the number
    ImportNothing,
    // The file chooser of own sounds.
    ChooseSoundsTitle,
    ChooseSoundFolderTitle,
    ChooseSoundsAccept,
    ChooseSoundsCancel,
    ChooseSoundsFilter,
    Count
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(TextId::Count);

struct TextEntry {
    TextId id;
    std::string_view text;
};

// The whole table of one language, as written.
std::span<const TextEntry> text_table(bool korean);

// The text in the tray language; empty for an id its table lacks.
std::string text(TextId id, bool korean);
// The text with its {} replaced by the values in turn, each as it is.
std::string text(TextId id, bool korean, std::initializer_list<std::string_view> values);
inline std::string text(TextId id, bool korean, std::string_view value) {
    return text(id, korean, {value});
}

}  // namespace murmel
