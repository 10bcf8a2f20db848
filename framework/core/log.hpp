// The application log: standard output plus a size-capped file, one fixed line format in UTC.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"
#include "unique_fd.hpp"

namespace deskview {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

// "[2025-01-31][14:05:09][INFO][source] message"; line breaks in source and message are
// written as "\n" and "\r".
std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level,
                            std::string_view source, std::string_view message);

std::string_view log_level_name(LogLevel level);             // "INFO", "WARN", ...
bool parse_log_level(std::string_view name, LogLevel& out);  // case-insensitive

struct LogSettings {
    std::filesystem::path folder;
    std::string file_stem;  // the file is <folder>/<file_stem>.log
    std::size_t max_file_bytes = 40000;
    LogLevel min_level = LogLevel::Info;
    bool to_stdout = true;
};

// Installs the process-wide log. When the folder cannot be created or the file cannot be
// opened, the log still goes to standard output and the error is returned.
Result<void> install_log(const LogSettings& settings);

// Records below the minimum level are dropped. Safe from every thread; before install_log,
// records go to standard error.
void log(LogLevel level, std::string_view source, std::string_view message);

// A writer that keeps a file below max_bytes: when the next line would exceed the cap, the file
// starts over empty, so only the newest records are kept. A line longer than the cap is cut.
// Not thread-safe by itself; the installed log serialises its writes.
class CappedLogFile {
  public:
    CappedLogFile(std::filesystem::path path, std::size_t max_bytes);
    Result<void> open();
    void write_line(std::string_view line);  // line without its line break

  private:
    std::filesystem::path path_;
    std::size_t max_bytes_;
    std::size_t size_ = 0;
    UniqueFd fd_;
};

}  // namespace deskview
