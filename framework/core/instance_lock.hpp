// A lock file that marks one running instance of an application. The kernel releases it when
// the process ends in any way (SIGKILL included), so a crash never leaves a stale lock.
#pragma once

#include <filesystem>
#include <optional>

#include "result.hpp"
#include "unique_fd.hpp"

namespace deskview {

class InstanceLock {
  public:
    // Takes the lock at path (creating the file and its folder). nullopt when another
    // process holds it; an error when the file cannot be opened or locked at all, a link at
    // path included.
    static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }

  private:
    InstanceLock(std::filesystem::path path, UniqueFd fd);
    std::filesystem::path path_;
    UniqueFd fd_;
};

// Where the lock of the instance named identifier lives: $XDG_RUNTIME_DIR/<identifier>.lock,
// or the application's data folder when the session has no runtime folder.
std::filesystem::path instance_lock_path(std::string_view identifier);

}  // namespace deskview
