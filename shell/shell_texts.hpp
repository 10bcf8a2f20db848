// The texts the shell shows itself (tray labels it sets, the update status, its dialogs), one
// table per tray language. The pages' texts live with the pages.
#pragma once

#include <cstddef>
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
// The text with its one {} replaced by value.
std::string text(TextId id, bool korean, std::string_view value);

}  // namespace murmel
