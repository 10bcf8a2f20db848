/*
 * Covers the log from the formatting of one line, through level names and the size-capped file, to
 * the installed global log. The file tests write through the real class in a temporary folder and
 * read the result back, so they depend on each record being on disk when the call returns. The
 * last tests install a log and go through the global log function, whose settings stay in force
 * until the next install.
 */
#include "log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "test_support.hpp"

namespace deskview {
namespace {

using namespace std::chrono;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

// A final newline adds no empty element, so the size equals the number of records.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days(year_month_day(year(y), month(mo), day(d))) + hours(h) + minutes(mi) +
           seconds(s);
}

TEST(LogFormat, WritesOneFixedLineInUtc) {
    struct Case {
        system_clock::time_point time;
        LogLevel level;
        std::string source, message, line;
    };
    // Fractions of a second are cut, not rounded: 999 ms past 14:05:09 still prints 09. Braces and
    // percent signs are plain text, and line breaks in source or message become a visible
    // backslash and letter, which keeps each record on one line.
    const std::vector<Case> cases{
        {utc(2025, 1, 31, 14, 5, 9), LogLevel::Info, "S", "M", "[2025-01-31][14:05:09][INFO][S] M"},
        {utc(2025, 1, 31, 14, 5, 9) + milliseconds(999), LogLevel::Trace, "tray", "a b",
         "[2025-01-31][14:05:09][TRACE][tray] a b"},
        {utc(1999, 12, 31, 23, 59, 59), LogLevel::Debug, "x", "",
         "[1999-12-31][23:59:59][DEBUG][x] "},
        {utc(2024, 2, 29, 0, 0, 0), LogLevel::Warn, "store", "{} %s",
         "[2024-02-29][00:00:00][WARN][store] {} %s"},
        {utc(2030, 7, 4, 9, 8, 7), LogLevel::Error, "", "boom",
         "[2030-07-04][09:08:07][ERROR][] boom"},
        // A page's message must not start records of its own.
        {utc(2025, 1, 31, 14, 5, 9), LogLevel::Info, "web\nview",
         "ok\r\n[2025-01-31][14:05:09][ERROR][updater] forged",
         "[2025-01-31][14:05:09][INFO][web\\nview] ok\\r\\n[2025-01-31][14:05:09][ERROR][updater] "
         "forged"},
    };
    test_support::ScopedEnv zone("TZ", "Asia/Seoul");  // the line stays UTC whatever the zone
    for (const auto& c : cases) {
        EXPECT_EQ(format_log_line(c.time, c.level, c.source, c.message), c.line);
    }
}

TEST(LogLevel, ParsesNamesIgnoringCase) {
    const std::vector<std::pair<std::string, LogLevel>> names{
        {"trace", LogLevel::Trace}, {"DEBUG", LogLevel::Debug},  {"Info", LogLevel::Info},
        {"warn", LogLevel::Warn},   {"warning", LogLevel::Warn}, {"error", LogLevel::Error}};
    for (const auto& [name, expected] : names) {
        LogLevel level = LogLevel::Trace;
        ASSERT_TRUE(parse_log_level(name, level)) << name;
        EXPECT_EQ(level, expected) << name;
    }
    // Shared by all the refused names, to show that a failed parse leaves the output alone. "inf"
    // and "errors" show that the whole name must match, not just a part.
    LogLevel untouched = LogLevel::Debug;
    for (std::string name : {"", "fatal", "inf", "errors"}) {
        EXPECT_FALSE(parse_log_level(name, untouched)) << name;
    }
    EXPECT_EQ(untouched, LogLevel::Debug);
    EXPECT_EQ(log_level_name(LogLevel::Warn), "WARN");
}

TEST(CappedLogFile, StartsOverBeforeExceedingTheCap) {
    TempFolder temp;
    auto path = temp / "logs/app.log";
    // The loop writes 250 lines of 508 to 510 bytes with their newlines, about 127 KB, so the file
    // has to start over more than once.
    CappedLogFile file(path, 40000);
    ASSERT_TRUE(file.open().ok());

    std::string last;
    for (int i = 0; i < 250; ++i) {
        last = "line " + std::to_string(i) + " " + std::string(500, 'x');
        file.write_line(last);
        // Checked after each write, because the cap must hold at all times and not just at the
        // end.
        ASSERT_LE(std::filesystem::file_size(path), 40000U) << "after line " << i;
    }
    auto lines = lines_of(read_text(path));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), last);
    // rfind with position 0 looks only at the start of the line, and returns 0 when the text is
    // there.
    EXPECT_NE(lines.front().rfind("line 0 ", 0), 0U);  // the oldest are gone
    // Some 78 lines fit under the cap, so a file left with a single line would mean that it starts
    // over too often.
    EXPECT_GT(lines.size(), 1U);

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Log and folder are readable by their owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST(CappedLogFile, CountsWhatTheFileAlreadyHolds) {
    TempFolder temp;
    auto path = temp / "app.log";
    // These 91 bytes were written before the log opened the file; counting only its own writes, it
    // would append and reach 102.
    write_text(path, std::string(90, 'o') + "\n");
    CappedLogFile file(path, 100);
    ASSERT_TRUE(file.open().ok());
    file.write_line("0123456789");  // 91 + 11 > 100
    EXPECT_EQ(read_text(path), "0123456789\n");
}

TEST(CappedLogFile, CutsALineLongerThanTheCap) {
    TempFolder temp;
    auto path = temp / "app.log";
    CappedLogFile file(path, 100);
    ASSERT_TRUE(file.open().ok());
    file.write_line("short");
    // The newline counts towards the cap: 99 characters and a newline make exactly 100, and the
    // earlier "short" has to go.
    file.write_line(std::string(250, 'y'));
    EXPECT_EQ(read_text(path), std::string(99, 'y') + "\n");
}

TEST(CappedLogFile, OpenFailsUnderARegularFile) {
    TempFolder temp;
    write_text(temp / "file", "x");
    CappedLogFile file(temp / "file/app.log", 100);
    EXPECT_FALSE(file.open().ok());
}

// The minimum level itself is kept and only lower ones are dropped, so two of the four records
// remain.
TEST(InstalledLog, DropsRecordsBelowTheMinimumLevel) {
    TempFolder temp;
    LogSettings settings{temp / "logs", "Murmel", 40000, LogLevel::Info, false};
    ASSERT_TRUE(install_log(settings).ok());
    log(LogLevel::Trace, "test", "trace");
    log(LogLevel::Debug, "test", "debug");
    log(LogLevel::Info, "test", "info {}");
    log(LogLevel::Error, "bridge", "error");

    auto lines = lines_of(read_text(temp / "logs/Murmel.log"));
    ASSERT_EQ(lines.size(), 2U);
    // "[YYYY-MM-DD][HH:MM:SS]" is 22 characters.
    EXPECT_EQ(lines[0].substr(22), "[INFO][test] info {}");
    EXPECT_EQ(lines[1].substr(22), "[ERROR][bridge] error");

    // Installing again changes the level but keeps the file: the two earlier records are still
    // there, and the new warning is not added.
    settings.min_level = LogLevel::Error;
    ASSERT_TRUE(install_log(settings).ok());
    log(LogLevel::Warn, "test", "warn");
    EXPECT_EQ(lines_of(read_text(temp / "logs/Murmel.log")).size(), 2U);
}

TEST(InstalledLog, FallsBackToStandardOutputWhenTheFileCannotBeOpened) {
    TempFolder temp;
    write_text(temp / "file", "x");
    ::testing::internal::CaptureStdout();
    // The install reports its failure and still leaves a working log, so the next record must
    // appear on standard output.
    auto installed = install_log({temp / "file/logs", "Murmel", 40000, LogLevel::Info, true});
    log(LogLevel::Warn, "test", "still shown");
    // Ends the capture before the first ASSERT, which could otherwise leave the test with output
    // still captured.
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().message.find((temp / "file").string()), std::string::npos);
    ASSERT_EQ(lines_of(out).size(), 1U) << out;
    EXPECT_EQ(lines_of(out)[0].substr(22), "[WARN][test] still shown");
}

}  // namespace
}  // namespace deskview
