// The history export: its CSV quoting and times, the sessions it takes from the stored lists,
// the file it writes, the sound names it uses and the `export` action's parameters.
#include "history_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../../framework/core/tests/test_support.hpp"
#include "history_export_actions.hpp"
#include "remote_actions.hpp"
#include "sound_names.hpp"

namespace murmel {
namespace {

using deskview::Json;
using deskview::test_support::read_text;
using deskview::test_support::ScopedEnv;
using deskview::test_support::TempFolder;
using deskview::test_support::write_text;
namespace fs = std::filesystem;

// TZ for the scope, applied to the C library's local time at once.
class ScopedZone {
  public:
    // env_ is constructed before this body runs, so tzset() already sees the new TZ. The call is
    // needed because localtime_r is not required to look at TZ again by itself.
    explicit ScopedZone(const std::string& zone) : env_("TZ", zone) { tzset(); }
    ~ScopedZone() { restore(); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

  private:
    static void restore() { tzset(); }
    ScopedEnv env_;
};

// A field is wrapped in double quotes when it holds a comma, a double quote, a CR or an LF, and
// each quote inside is doubled. A lone quote therefore becomes four: one opening, two for the
// character, one closing. Semicolons, single quotes, outer spaces and non-ASCII text do not cause
// quoting, and the text inside is never trimmed or altered.
TEST(HistoryExport, CsvFieldsAreQuotedAsRfc4180Says) {
    struct Case {
        std::string text;
        std::string field;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"Deep Focus", "Deep Focus"},
        {"Rain, heavy", "\"Rain, heavy\""},
        {"the \"big\" one", "\"the \"\"big\"\" one\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"crlf\r\nend", "\"crlf\r\nend\""},
        {"빗소리 — café", "빗소리 — café"},
        {"semi; colon and 'single'", "semi; colon and 'single'"},
        {" padded ", " padded "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_field(c.text), c.field);
    }
}

// The offset must be the one in force at that instant, not the zone's offset today.
// 1'767'513'600'000 ms is 08:00 UTC on 4 January 2026, so St John's at three and a half hours
// behind shows 04:30:00-03:30, with the sign written once and not repeated on the minutes; in July
// the same zone shows -02:30. The last two Berlin cases are one second apart, yet the local time
// steps from 02:59:59 back to 02:00:00, and only the offset tells which came first.
TEST(HistoryExport, TimesAreLocalWithTheirOffsetThen) {
    struct Case {
        const char* zone;
        double epoch_ms;
        std::string text;
    };
    const std::vector<Case> cases{
        {"UTC", 0, "1970-01-01T00:00:00+00:00"},
        // Milliseconds are dropped, never rounded up into the next second.
        {"UTC", 1'767'513'600'999, "2026-01-04T08:00:00+00:00"},
        {"Asia/Kolkata", 1'767'513'600'000, "2026-01-04T13:30:00+05:30"},
        {"America/St_Johns", 1'767'513'600'000, "2026-01-04T04:30:00-03:30"},
        {"America/St_Johns", 1'783'152'000'000, "2026-07-04T05:30:00-02:30"},
        {"Australia/Adelaide", 1'767'513'600'000, "2026-01-04T18:30:00+10:30"},
        {"America/New_York", 1'767'513'600'000, "2026-01-04T03:00:00-05:00"},
        // Berlin's clocks go forward at 01:00 UTC on 29 March 2026, and back on 25 October.
        {"Europe/Berlin", 1'774'745'999'000, "2026-03-29T01:59:59+01:00"},
        {"Europe/Berlin", 1'774'746'000'000, "2026-03-29T03:00:00+02:00"},
        {"Europe/Berlin", 1'792'889'999'000, "2026-10-25T02:59:59+02:00"},
        {"Europe/Berlin", 1'792'890'000'000, "2026-10-25T02:00:00+01:00"},
        {"Asia/Kathmandu", 1'767'513'600'000, "2026-01-04T13:45:00+05:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.epoch_ms));
        // Built afresh for each case, since the conversion takes its zone from the process
        // environment and not from a parameter.
        ScopedZone zone(c.zone);
        EXPECT_EQ(local_time_text(c.epoch_ms), c.text);
    }
}

// A complete focus session as the page stores it. It ends 1'500'000 ms after its start, which is
// the 1500 seconds of its target, or 25 minutes; the fractional actualSeconds shows that the
// export does not round it. It has no preset and no taskDescription, so tests that want those
// columns filled add them.
Json focus_session(const std::string& id, double started_at, Json sounds = Json::array()) {
    return {{"mode", "timer"},         {"targetSeconds", 1500},
            {"actualSeconds", 1499.5}, {"completed", true},
            {"startedAt", started_at}, {"endedAt", started_at + 1'500'000},
            {"activeSounds", sounds},  {"id", id}};
}

// A complete listening session, to be placed inside a day record. Its lofiTrack holds both a comma
// and quotes, so each CSV row made from it must go through quoting. The events have no column in
// the export, and audioMode appears there under the name mode.
Json listening_session(const std::string& id, double started_at) {
    return {{"id", id},
            {"startedAt", started_at},
            {"endedAt", started_at + 60'000},
            {"durationSeconds", 60},
            {"audioMode", "lofi"},
            {"activeSounds", Json::array()},
            {"lofiTrack", "Night, \"drive\""},
            {"events", Json::array({{{"type", "start"}, {"timestamp", started_at}}})},
            {"endReason", "stop"}};
}

// Splits at CRLF only, so a bare newline inside a quoted field stays within its row, as
// "write\nreport" does in the focus test. A field holding a CRLF would be cut in two, so this is
// not a CSV parser.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // After the last CRLF start is just past it, which is the end of the text when nothing
    // follows. A tail without CRLF is not added to the lines and fails here. ASSERT cannot be
    // used, because it returns no value from a function that must return one.
    EXPECT_EQ(start, text.size()) << "the last row ends with CRLF";
    return lines;
}

// The main list and the list a launch kept aside hold the same session once, oldest first;
// what the history view would not show is not exported.
TEST(HistoryExport, FocusSessionsAreEachExportedOnceOldestFirst) {
    ScopedZone zone("UTC");
    // Carries a built-in sound, an own sound, and text that needs quoting, and stands first in the
    // list although it started last, so the order in the output has to come from sorting.
    Json later = focus_session("b", 1'767'600'000'000, {"rain", "custom-0123456789ab"});
    later["preset"] = "Deep, \"quiet\"";
    later["taskDescription"] = "write\nreport";
    // Well formed except for a mode that is not known, which is enough to leave the session out.
    // The bare 7 in the list below stands for an entry that is not even an object.
    Json broken = focus_session("c", 1'767'500'000'000);
    broken["mode"] = "sprint";
    const Json main = Json::array({later, focus_session("a", 1'767'513'600'000), broken, 7});
    // This copy of "a" claims a start of 1 ms after the epoch. The expected row has the 2026 time,
    // so for a repeated id the list passed first wins. "d" is found only here and is the oldest of
    // all, so the two lists have to be merged before sorting.
    const Json pending =
        Json::array({focus_session("a", 1), focus_session("d", 1'767'000'000'000)});
    const SoundNames names(Json{{"sounds", {{{"id", "custom-0123456789ab"}, {"name", "Tin"}}}}});

    const auto csv = export_text(ExportKind::Focus, ExportFormat::Csv, {main, pending}, names);
    // Six entries go in: four in the main list and two in the pending one. The unknown mode, the
    // number and the second "a" drop out, which leaves three.
    EXPECT_EQ(csv.sessions, 3U);
    // Sound names are joined with "; ", which needs no quoting, while the preset's own quotes are
    // doubled. Missing preset and task values leave empty fields, so each row still has all ten
    // columns.
    EXPECT_EQ(lines_of(csv.text),
              (std::vector<std::string>{
                  "id,started_at,ended_at,mode,target_seconds,actual_seconds,completed,sounds,"
                  "preset,task",
                  "d,2025-12-29T09:20:00+00:00,2025-12-29T09:45:00+00:00,timer,1500,1499.5,true,,,",
                  "a,2026-01-04T08:00:00+00:00,2026-01-04T08:25:00+00:00,timer,1500,1499.5,true,,,",
                  "b,2026-01-05T08:00:00+00:00,2026-01-05T08:25:00+00:00,timer,1500,1499.5,true,"
                  "Rain; Tin,\"Deep, \"\"quiet\"\"\",\"write\nreport\"",
              }));

    const auto json = export_text(ExportKind::Focus, ExportFormat::Json, {main, pending}, names);
    auto parsed = deskview::parse_json(json.text);
    ASSERT_TRUE(parsed) << json.text;
    EXPECT_EQ((*parsed)["schema"], kExportSchema);
    EXPECT_EQ((*parsed)["kind"], "focus");
    const Json& sessions = (*parsed)["sessions"];
    ASSERT_EQ(sessions.size(), 3U);
    // JSON keeps the sounds as an array of names, where CSV joins them into one field.
    EXPECT_EQ(sessions[2]["sounds"], Json::array({"Rain", "Tin"}));
    EXPECT_EQ(sessions[2]["preset"], "Deep, \"quiet\"");
    // A value the session lacks is null here and an empty field in CSV; the key itself stays, as
    // the comparison of field names below requires.
    EXPECT_EQ(sessions[0]["preset"], nullptr);
    EXPECT_EQ(sessions[0]["target_seconds"], 1500);
    // Vector equality checks the order as well as the names, so the keys of a JSON session must
    // follow the column list exactly. Adding or moving a column in one format alone fails here.
    std::vector<std::string> fields;
    for (const auto& [name, value] : sessions[0].items()) fields.push_back(name);
    const auto& columns = export_columns(ExportKind::Focus);
    EXPECT_EQ(fields, std::vector<std::string>(columns.begin(), columns.end()));
}

// Sessions sit one level down, inside the records of single days. "y" is complete but lost because
// its record's date is not a day, and "broken" is lost because it has nothing but an id, without
// taking "x" from the same record with it. "w" comes out before "x" although its day is stored
// last, so sorting runs across days.
TEST(HistoryExport, ListeningSessionsComeFromTheDayRecords) {
    ScopedZone zone("Asia/Kolkata");
    const Json history = Json::array(
        {{{"date", "2026-01-04"},
          {"totalSeconds", 120},
          {"sessions", {listening_session("x", 1'767'513'600'000), {{"id", "broken"}}}}},
         {{"date", "not a day"}, {"sessions", {listening_session("y", 1)}}},
         {{"date", "2026-01-03"}, {"sessions", {listening_session("w", 1'767'400'000'000)}}}});
    const auto csv = export_text(ExportKind::Listening, ExportFormat::Csv, {history}, {});
    EXPECT_EQ(lines_of(csv.text),
              (std::vector<std::string>{
                  "id,started_at,ended_at,duration_seconds,mode,sounds,lofi_track,end_reason",
                  "w,2026-01-03T05:56:40+05:30,2026-01-03T05:57:40+05:30,60,lofi,,"
                  "\"Night, \"\"drive\"\"\",stop",
                  "x,2026-01-04T13:30:00+05:30,2026-01-04T13:31:00+05:30,60,lofi,,"
                  "\"Night, \"\"drive\"\"\",stop",
              }));
}

TEST(HistoryExport, NothingToExportGivesTheHeaderOrAnEmptyList) {
    // A store without a history, an empty history and a value of the wrong type are all treated as
    // no sessions, not as errors. The CSV still has its header row, so a reader finds the columns,
    // and the JSON still has its schema and kind.
    for (const Json& stored : {Json(nullptr), Json::array(), Json("not a list")}) {
        SCOPED_TRACE(stored.dump());
        const auto csv = export_text(ExportKind::Listening, ExportFormat::Csv, {stored}, {});
        EXPECT_EQ(csv.text,
                  "id,started_at,ended_at,duration_seconds,mode,sounds,lofi_track,end_reason\r\n");
        const auto json = export_text(ExportKind::Focus, ExportFormat::Json, {stored}, {});
        EXPECT_EQ(json.sessions, 0U);
        auto parsed = deskview::parse_json(json.text);
        ASSERT_TRUE(parsed) << json.text;
        EXPECT_EQ(
            *parsed,
            (Json{{"schema", kExportSchema}, {"kind", "focus"}, {"sessions", Json::array()}}));
    }
}

TEST(HistoryExport, SoundsAreNamedByTheCatalogueAndTheOwnSoundsList) {
    // The id "custom-aaaaaaaaaaaa" is in both lists with different names, and the current list
    // must win over the removed one. The entry whose id is a number is skipped without spoiling
    // its neighbour. An id found nowhere is returned unchanged, so an export never loses a sound
    // for want of a name.
    const SoundNames names(Json{
        {"sounds",
         {{{"id", "custom-aaaaaaaaaaaa"}, {"name", "Tin roof"}}, {{"id", 5}, {"name", "no id"}}}},
        {"removed",
         {{"custom-bbbbbbbbbbbb", "Old kettle"}, {"custom-aaaaaaaaaaaa", "Tin, before"}}}});
    EXPECT_EQ(names.name("glass-fruit"), "Glass Fruit");
    EXPECT_EQ(names.name("custom-aaaaaaaaaaaa"), "Tin roof");
    EXPECT_EQ(names.name("custom-bbbbbbbbbbbb"), "Old kettle");
    EXPECT_EQ(names.name("custom-cccccccccccc"), "custom-cccccccccccc");

    // A sounds.json that does not parse costs only the names of own sounds, which fall back to
    // their ids; the built-in names do not depend on that file.
    TempFolder folder;
    write_text(folder / "sounds.json", "{not json");
    EXPECT_EQ(sound_names_in(folder.path()).name("custom-aaaaaaaaaaaa"), "custom-aaaaaaaaaaaa");
    EXPECT_EQ(sound_names_in(folder.path()).name("rain"), "Rain");
}

// The native table and the page's catalogue name the same sounds alike.
TEST(HistoryExport, TheBuiltInNamesAreThoseOfThePagesCatalogue) {
    const std::string catalogue = read_text(fs::path(MURMEL_SOURCE_DIR) / "ui/player/catalog.ts");
    // The raw string needs its own delimiter, re, because the pattern itself contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. Group 1 is the
    // id, made of lower-case letters and hyphens, and group 2 the name shown.
    const std::regex entry(R"re(sound\("([a-z-]+)", "([^"]+)")re");
    const SoundNames names;
    std::size_t count = 0;
    for (std::sregex_iterator it(catalogue.begin(), catalogue.end(), entry), end; it != end;
         ++it, ++count)
        EXPECT_EQ(names.name((*it)[1].str()), (*it)[2].str());
    // Without this count the test would pass with nothing compared if the catalogue's notation
    // changed and the pattern stopped matching. It has to be raised along with the catalogue.
    EXPECT_EQ(count, 18U);
}

// The stores and the exports live in separate folders, so a test can list the export folder and
// know that whatever it finds there was left by an export or by the test itself.
class HistoryExportFile : public testing::Test {
  protected:
    TempFolder data;
    TempFolder out;
    ScopedZone zone{"UTC"};

    // Writes the store file directly, in the shape the history is read from: an object with the
    // list under "sessions". Call it before a StoreManager opens the file.
    void seed_focus(const Json& sessions) {
        write_text(data / "timer-sessions.json", Json{{"sessions", sessions}}.dump());
    }
};

// A session the page appended is in the store's journal until the next save folds it in.
TEST_F(HistoryExportFile, ReadsTheStoresWithTheirJournal) {
    seed_focus(Json::array({focus_session("a", 1'767'513'600'000)}));
    {
        // The writer lives in its own block, so it is gone before the second manager below opens
        // the same folder. The appended session can then reach the export only through what is on
        // disk.
        deskview::StoreManager writer(data.path());
        auto store = writer.open("timer-sessions.json");
        ASSERT_TRUE(store);
        ASSERT_TRUE((*store)->append("sessions", focus_session("j", 1'767'600'000'000)));
    }
    // A precondition of the test: had the append been folded into the store already, the export
    // would find "j" without reading a journal and the test would prove nothing.
    ASSERT_TRUE(fs::exists(deskview::journal_path(data / "timer-sessions.json")));
    deskview::StoreManager stores(data.path());
    auto written = export_history(stores, {}, ExportKind::Focus, ExportFormat::Csv, out / "f.csv");
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, 2U);
    const auto lines = lines_of(read_text(out / "f.csv"));
    ASSERT_EQ(lines.size(), 3U);
    // The header and "a" take the first two lines; "j" started later and so comes last, although
    // it was read from another file.
    EXPECT_TRUE(lines[2].starts_with("j,")) << lines[2];
}

// The file is either what it was or the whole export, and a failed export leaves nothing.
TEST_F(HistoryExportFile, WritesAtomicallyAndLeavesNothingOnFailure) {
    seed_focus(Json::array({focus_session("a", 1'767'513'600'000)}));
    deskview::StoreManager stores(data.path());
    write_text(out / "old.csv", "an older export\r\n");
    ASSERT_TRUE(export_history(stores, {}, ExportKind::Focus, ExportFormat::Csv, out / "old.csv"));
    // A header and one session: the older text is replaced as a whole, not appended to or partly
    // overwritten.
    EXPECT_EQ(lines_of(read_text(out / "old.csv")).size(), 2U);

    fs::create_directory(out / "a folder");
    write_text(out / "a file", "x");
    // Three ways for the target to be unwritable: it is a folder, its parent is a plain file, or
    // its parent does not exist. The export must not create the missing parent, as the listing
    // below shows.
    for (const fs::path& target :
         {out / "a folder", out / "a file" / "x.csv", out / "missing" / "x.csv"}) {
        SCOPED_TRACE(target.string());
        auto written = export_history(stores, {}, ExportKind::Focus, ExportFormat::Json, target);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find("cannot write " + target.string()),
                  std::string::npos)
            << written.error().message;
    }
    // A temporary file left behind by a failed write would show up here as an extra name. The
    // names are sorted because directory_iterator gives them in no fixed order.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a file", "a folder", "old.csv"}));
    EXPECT_TRUE(fs::is_empty(out / "a folder"));
}

// A history that cannot be read is not exported as an empty one.
TEST_F(HistoryExportFile, AnUnreadableHistoryIsAnError) {
    // The JSON is cut off in the middle of the list. Compare the test of stored values that are no
    // list: those count as empty, while a file that does not parse stops the export before a
    // target is created.
    write_text(data / "timer-sessions.json", "{\"sessions\": [");
    deskview::StoreManager stores(data.path());
    auto written = export_history(stores, {}, ExportKind::Focus, ExportFormat::Csv, out / "f.csv");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("cannot read the history"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "f.csv"));
}

TEST(ExportAction, CommandLinesBecomeTheExportsParameter) {
    // Relative files are resolved on the caller's side, against its working directory, because the
    // process that carries out the action may have a different one. The result is normalised as
    // text, so "../up/./f.csv" loses its dots without needing to exist.
    const std::string here = fs::current_path().lexically_normal().string();
    struct Case {
        std::vector<std::string> arguments;
        Json parameter;
    };
    const std::vector<Case> cases{
        {{"export", "--what", "focus", "--format", "csv", "/tmp/f.csv"},
         {{"what", "focus"}, {"format", "csv"}, {"file", "/tmp/f.csv"}}},
        {{"export", "out/x.json", "--format=json", "--what=listening"},
         {{"what", "listening"}, {"format", "json"}, {"file", here + "/out/x.json"}}},
        {{"export", "--what", "focus", "--format", "csv", "--", "-dash.csv"},
         {{"what", "focus"}, {"format", "csv"}, {"file", here + "/-dash.csv"}}},
        {{"export", "--what", "focus", "--format", "csv", "../up/./f.csv"},
         {{"what", "focus"},
          {"format", "csv"},
          {"file", (fs::current_path().parent_path() / "up/f.csv").lexically_normal().string()}}},
    };
    // Options may stand before or after the file and take their value as the next argument or
    // after "=". A "--" ends the options, which is the only way these cases name a file beginning
    // with a dash.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto line = parse_command_line(c.arguments);
        ASSERT_TRUE(line) << line.error().message;
        EXPECT_EQ(line->kind, CommandLine::Kind::Action);
        EXPECT_EQ(line->action.name, "export");
        EXPECT_EQ(line->action.parameter, c.parameter);
    }
    // Asking for help is accepted without the file and options that an export otherwise requires.
    auto help = parse_command_line({"export", "--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->kind, CommandLine::Kind::Help);
}

TEST(ExportAction, BadCommandLinesAreRefusedWithTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::vector<Case> cases{
        {{"export", "--what", "sleep", "--format", "csv", "f"},
         "--what takes focus or listening, not \"sleep\""},
        {{"export", "--what", "focus", "--format", "xlsx", "f"},
         "--format takes csv or json, not \"xlsx\""},
        {{"export", "--what", "focus", "--format", "csv"}, "export needs the FILE to write"},
        {{"export", "--what", "focus", "--format", "csv", ""}, "export needs the FILE to write"},
        {{"export", "--format", "csv", "f"}, "export needs --what focus|listening"},
        {{"export", "--what", "focus", "f"}, "export needs --format csv|json"},
        {{"export", "--what", "focus", "--format", "csv", "a", "b"}, "export writes one FILE"},
        {{"export", "--what", "focus", "--format", "csv", "--force", "f"},
         "export has no option \"--force\""},
        {{"export", "--format", "csv", "f", "--what"}, "--what needs a value"},
    };
    // The whole message is compared: the reason, a newline, then the usage text. An empty file
    // name counts as a missing one, and an option at the very end has no value to take.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto line = parse_command_line(c.arguments);
        ASSERT_FALSE(line) << "accepted";
        EXPECT_EQ(line.error().message, c.reason + "\n" + export_usage(false));
    }
}

// A call from the bus brings no working directory to resolve a relative path against, so such a
// path is refused instead of being guessed at. Unknown keys are refused as well, so a caller
// asking for "append" learns that it was not understood.
TEST(ExportAction, CallsFromTheBusNeedAnAbsoluteFile) {
    struct Case {
        Json parameter;
        std::string reason;  // empty: accepted
    };
    const std::vector<Case> cases{
        {{{"what", "focus"}, {"format", "json"}, {"file", "/tmp/x"}}, ""},
        {{{"what", "focus"}, {"format", "json"}, {"file", "x.json"}},
         "export takes an absolute path as file, not \"x.json\""},
        {{{"what", "focus"}, {"format", "json"}}, "export needs the FILE to write"},
        {{{"what", "all"}, {"format", "json"}, {"file", "/tmp/x"}},
         "--what takes focus or listening"},
        {{{"what", "focus"}, {"format", "json"}, {"file", "/tmp/x"}, {"mode", "append"}},
         "export has no option \"mode\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter.dump());
        auto checked = checked_call({"export", c.parameter});
        if (c.reason.empty()) {
            ASSERT_TRUE(checked) << checked.error().message;
            // An accepted parameter passes through unchanged; checking neither fills in nor
            // rewrites values.
            EXPECT_EQ(checked->parameter, c.parameter);
        } else {
            ASSERT_FALSE(checked);
            // Only part of the message is matched, so some reasons above can stop before the
            // offending value.
            EXPECT_NE(checked.error().message.find(c.reason), std::string::npos)
                << checked.error().message;
        }
    }
}

}  // namespace
}  // namespace murmel
