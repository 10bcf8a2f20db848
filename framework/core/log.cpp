/*
 * Formats each record into one line and sends it through an spdlog logger to standard output and a
 * size-capped file. install_log builds the sinks and swaps the logger into a process-wide state;
 * log filters by level, formats, takes its own reference to the logger and writes outside the
 * state's lock. Before anything is installed, log falls back to standard error. The level names,
 * line layout and size cap are handled here, leaving spdlog to pass finished text to the sinks.
 */
#include "log.hpp"

#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "xdg_dirs.hpp"

namespace deskview {
namespace {

// The order must follow the LogLevel enumerators, because names and levels are converted by index
// in both directions: index 3 is Warn and "WARN".
constexpr std::array<std::string_view, 5> kLevelNames{"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return spdlog::level::trace;
        case LogLevel::Debug:
            return spdlog::level::debug;
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warn:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Lines reach the sinks already formatted, so the file sink ignores spdlog's formatter.
class CappedFileSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit CappedFileSink(CappedLogFile file) : file_(std::move(file)) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        file_.write_line(std::string_view(message.payload.data(), message.payload.size()));
    }
    void flush_() override {}

  private:
    CappedLogFile file_;
};

struct InstalledLog {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::atomic<int> min_level{static_cast<int>(LogLevel::Info)};
};

// Built on first use, so log works even when it is called before install_log or while other static
// objects are being set up.
InstalledLog& installed() {
    static InstalledLog instance;
    return instance;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// Line breaks are written as "\n" and "\r": a record stays one line, and a page's message
// cannot forge records of its own.
void append_on_one_line(std::string& line, std::string_view text) {
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
}

// Cuts at most max bytes without splitting a UTF-8 sequence.
std::string_view cut_to(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    // Steps back while the first byte left out is a continuation byte. For "aé", the bytes 61 C3
    // A9, and a max of 2, the byte at 2 is A9, so the cut moves to 1 and leaves "a".
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::string_view log_level_name(LogLevel level) {
    return kLevelNames.at(static_cast<std::size_t>(level));
}

bool parse_log_level(std::string_view name, LogLevel& out) {
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        if (equals_ignoring_case(name, kLevelNames[i])) {
            out = static_cast<LogLevel>(i);
            return true;
        }
    }
    // A second spelling beside the table's "WARN". For an unknown name out keeps its old value, so
    // a caller can set a default first.
    if (equals_ignoring_case(name, "warning")) {
        out = LogLevel::Warn;
        return true;
    }
    return false;
}

std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level,
                            std::string_view source, std::string_view message) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&stamp, &parts);
    // The date and time take 22 characters for a four-digit year, plus the terminator.
    char prefix[32];
    std::strftime(prefix, sizeof prefix, "[%Y-%m-%d][%H:%M:%S]", &parts);

    std::string line(prefix);
    // Brackets and the space take 5 characters and the longest level name 5, so 12 covers the
    // fixed part. Escaped line breaks can still make the line grow past this.
    line.reserve(line.size() + source.size() + message.size() + 12);
    line += '[';
    line += log_level_name(level);
    line += "][";
    append_on_one_line(line, source);
    line += "] ";
    append_on_one_line(line, message);
    return line;
}

CappedLogFile::CappedLogFile(std::filesystem::path path, std::size_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {}

Result<void> CappedLogFile::open() {
    if (auto folder = create_private_folder(path_.parent_path()); !folder) return folder;
    UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return make_error("cannot open log " + path_.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return make_error("cannot read the size of " + path_.string() + ": " +
                          std::strerror(errno));
    }
    // Counting starts from what earlier runs left in the file, so the cap holds across restarts.
    // The members change only once every step has succeeded.
    size_ = static_cast<std::size_t>(info.st_size);
    fd_ = std::move(fd);
    return {};
}

void CappedLogFile::write_line(std::string_view line) {
    // Until open succeeds there is no descriptor and lines are dropped. The zero test also keeps
    // max_bytes_ - 1 below from wrapping round to a huge length.
    if (!fd_ || max_bytes_ == 0) return;
    std::string record(cut_to(line, max_bytes_ - 1));
    record += '\n';
    // The line break counts towards the cap. With a cap of 40000 and 39990 bytes used, a 10-byte
    // record still fits, while one of 11 bytes empties the file first. The file is opened with
    // O_APPEND, so the next write then lands at offset 0.
    if (size_ + record.size() > max_bytes_) {
        if (::ftruncate(fd_.get(), 0) != 0) return;
        size_ = 0;
    }
    // One write per record, so a record is never split between two processes' lines.
    ssize_t written = ::write(fd_.get(), record.data(), record.size());
    // A failed write returns -1 and must not reach the unsigned sum; a partial write counts just
    // the bytes that arrived.
    if (written > 0) size_ += static_cast<std::size_t>(written);
}

Result<void> install_log(const LogSettings& settings) {
    std::vector<spdlog::sink_ptr> sinks;
    if (settings.to_stdout) {
        auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        // Prints the message alone, since the line already carries its time, level and source.
        out->set_pattern("%v");
        sinks.push_back(std::move(out));
    }
    CappedLogFile file(settings.folder / (settings.file_stem + ".log"), settings.max_file_bytes);
    Result<void> opened = file.open();
    // The file is opened before the move because its descriptor and size travel with it into the
    // sink. A failed open only leaves this sink out; the logger is still installed and the error
    // returned.
    if (opened) sinks.push_back(std::make_shared<CappedFileSink>(std::move(file)));

    auto logger = std::make_shared<spdlog::logger>("deskview", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::trace);  // log() filters by our own level
    logger->flush_on(spdlog::level::trace);   // every record is visible at once

    InstalledLog& state = installed();
    std::lock_guard lock(state.mutex);
    state.logger = std::move(logger);
    state.min_level = static_cast<int>(settings.min_level);
    return opened;
}

void log(LogLevel level, std::string_view source, std::string_view message) {
    InstalledLog& state = installed();
    // The level is atomic, so a record below the minimum costs neither a lock nor any formatting.
    if (static_cast<int>(level) < state.min_level) return;
    std::string line = format_log_line(std::chrono::system_clock::now(), level, source, message);
    std::shared_ptr<spdlog::logger> logger;
    {
        // The copied pointer keeps this logger alive if install_log replaces it meanwhile, and
        // slow output does not hold up other callers at this lock.
        std::lock_guard lock(state.mutex);
        logger = state.logger;
    }
    if (logger) {
        // Passed as a finished string view, so braces in a message are not read as format
        // placeholders.
        logger->log(to_spdlog(level), spdlog::string_view_t(line.data(), line.size()));
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace deskview
