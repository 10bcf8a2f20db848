// Where the self-update stands: what the updater drives and the tray shows.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace murmel {

struct UpdateChecking {};
struct UpdateAvailable {
    std::string version;
};
struct UpdateDownloading {
    std::uint8_t percent = 0;
};
struct UpdateUpToDate {
    std::string version;
};
struct UpdateFailed {};
// A build without a release key or endpoint does not update itself.
struct UpdatesOff {};

using UpdateState = std::variant<UpdateChecking, UpdateAvailable, UpdateDownloading, UpdateUpToDate,
                                 UpdateFailed, UpdatesOff>;

}  // namespace murmel
