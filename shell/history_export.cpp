/*
 * Turns the stored focus or listening sessions into one CSV or JSON text and writes it to a file.
 * export_history opens the main and the pending store and gives both lists to export_text, which
 * has sessions_of filter, deduplicate and sort them and has exported_fields build one row for each
 * session. Both formats are made from that same row, so a new field belongs in exported_fields
 * and, at the same position, in export_columns. The checks come first: the code that builds rows
 * reads its fields without testing them again.
 */
#include "history_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <utility>

namespace murmel {

using deskview::Json;

namespace {

// Where the page keeps each history, and where a launch that could not read it kept what it
// recorded meanwhile.
struct StoredHistory {
    const char* store;
    const char* pending_store;
    // One key for both stores: the pending store keeps its list under the same name as the main
    // one.
    const char* key;
};
constexpr StoredHistory kFocusHistory{"timer-sessions.json", "timer-sessions-pending.json",
                                      "sessions"};
constexpr StoredHistory kListeningHistory{"playtime-history.json", "playtime-history-pending.json",
                                          "records"};

// The bounds the page reads its records with: past them a figure is noise.
constexpr double kMaxSeconds = 1e9;
// In milliseconds, as startedAt and endedAt are. It is below 2^53, so a double holds it exactly,
// and divided by 1000 it fits a 64-bit time_t.
constexpr double kMaxTime = 253'402'300'799'999;

// A list of sound names in one CSV field.
constexpr std::string_view kNameSeparator = "; ";

// An absent field gives false here, not an exception. The callers have already made sure that
// fields is an object.
bool is_text(const Json& fields, const char* name) {
    auto found = fields.find(name);
    return found != fields.end() && found->is_string();
}
// Only absence is excused: a field that is present but null fails, so a session with "preset":
// null is left out.
bool is_optional_text(const Json& fields, const char* name) {
    auto found = fields.find(name);
    return found == fields.end() || found->is_string();
}
// Both ends are included: with kMaxSeconds, 0 and 1e9 pass while -1 and 1e9 + 1 do not. A number
// written as a string fails.
bool is_number_within(const Json& fields, const char* name, double most) {
    auto found = fields.find(name);
    if (found == fields.end() || !found->is_number()) return false;
    const double value = found->get<double>();
    return std::isfinite(value) && value >= 0 && value <= most;
}
// An empty list passes, so a session without sounds is still exported.
bool is_text_list(const Json& fields, const char* name) {
    auto found = fields.find(name);
    return found != fields.end() && found->is_array() &&
           std::all_of(found->begin(), found->end(),
                       [](const Json& item) { return item.is_string(); });
}
// The match is exact and case-sensitive. is_text has to come first: the constant operator[] and
// get_ref below need a field that exists and is a string.
bool is_one_of(const Json& fields, const char* name,
               std::initializer_list<std::string_view> allowed) {
    if (!is_text(fields, name)) return false;
    const auto& text = fields[name].get_ref<const std::string&>();
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// The same checks as the history view makes: what it does not show is not exported either.
bool is_focus_session(const Json& value) {
    // is_object stands first because the rest looks fields up, and contains stands before the
    // lookup of "completed" for the same reason. The id must not be empty, as sessions_of tells
    // sessions apart by it.
    return value.is_object() && is_one_of(value, "mode", {"timer", "stopwatch"}) &&
           is_number_within(value, "targetSeconds", kMaxSeconds) &&
           is_number_within(value, "actualSeconds", kMaxSeconds) && value.contains("completed") &&
           value["completed"].is_boolean() && is_number_within(value, "startedAt", kMaxTime) &&
           is_number_within(value, "endedAt", kMaxTime) && is_text_list(value, "activeSounds") &&
           is_optional_text(value, "preset") && is_optional_text(value, "taskDescription") &&
           is_text(value, "id") && !value["id"].get_ref<const std::string&>().empty();
}

bool is_listening_session(const Json& value) {
    if (!value.is_object() || !is_text(value, "id") ||
        value["id"].get_ref<const std::string&>().empty())
        return false;
    if (!is_number_within(value, "startedAt", kMaxTime) ||
        !is_number_within(value, "endedAt", kMaxTime) ||
        !is_number_within(value, "durationSeconds", kMaxSeconds))
        return false;
    if (!is_one_of(value, "audioMode", {"noise", "lofi"}) || !is_text_list(value, "activeSounds") ||
        !is_optional_text(value, "lofiTrack"))
        return false;
    if (!is_one_of(value, "endReason", {"stop", "pause", "page_close"})) return false;
    // The events are checked though no column shows them: one event of an unknown type leaves the
    // whole session out. An empty list passes.
    auto events = value.find("events");
    return events != value.end() && events->is_array() &&
           std::all_of(events->begin(), events->end(), [](const Json& event) {
               return event.is_object() &&
                      is_one_of(event, "type", {"start", "pause", "resume", "stop"}) &&
                      is_number_within(event, "timestamp", kMaxTime);
           });
}

// Checks the shape only, four digits, two and two with dashes between: "2027-01-04" passes and so
// does "2027-13-45", while "2027-1-04" fails by its length.
bool is_day_key(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[at] < '0' || text[at] > '9') return false;
    return true;
}

// Pointers into the stored lists: the sessions the history view would show.
std::vector<const Json*> sessions_of(ExportKind kind, const std::vector<Json>& lists) {
    std::vector<const Json*> sessions;
    std::set<std::string, std::less<>> seen;
    // insert reports whether the id was new, so the first occurrence wins. The lists are walked in
    // the order given, which lets a session in the main store win over one with the same id in the
    // pending store.
    const auto take = [&](const Json& session) {
        if (seen.insert(session["id"].get<std::string>()).second) sessions.push_back(&session);
    };
    for (const Json& list : lists) {
        // A stored value that is not a list adds no sessions and does not stop the export.
        if (!list.is_array()) continue;
        for (const Json& element : list) {
            if (kind == ExportKind::Focus) {
                if (is_focus_session(element)) take(element);
                continue;
            }
            // Listening sessions lie one level deeper, grouped in day records. A record without a
            // well-formed date is skipped with all its sessions, even those that would pass on
            // their own.
            if (!element.is_object() || !is_text(element, "date") ||
                !is_day_key(element["date"].get<std::string>()))
                continue;
            auto day = element.find("sessions");
            if (day == element.end() || !day->is_array()) continue;
            for (const Json& session : *day)
                if (is_listening_session(session)) take(session);
        }
    }
    // Stable, so sessions with an equal startedAt keep the order in which they were found. The
    // comparison can read startedAt as a number because only checked sessions got this far.
    std::stable_sort(sessions.begin(), sessions.end(), [](const Json* a, const Json* b) {
        return (*a)["startedAt"].get<double>() < (*b)["startedAt"].get<double>();
    });
    return sessions;
}

// A whole number of seconds without a fraction; any other as JSON writes it.
Json seconds_of(const Json& value) {
    const double seconds = value.get<double>();
    // 1500.0 is written as 1500, and 1500.5 stays as it is. kMaxSeconds keeps the value far inside
    // the range of the integer type.
    if (seconds == std::floor(seconds)) return static_cast<std::int64_t>(seconds);
    return seconds;
}

// Keeps the order and the repeats of the ids; no ids give an empty list, not null.
Json names_of(const Json& ids, const SoundNames& names) {
    Json list = Json::array();
    for (const Json& id : ids) list.push_back(names.name(id.get<std::string>()));
    return list;
}

// An absent field still takes its place in the row, as null: the CSV fields are filled by
// position, and leaving one out would shift those after it.
Json optional_text(const Json& fields, const char* name) {
    auto found = fields.find(name);
    return found == fields.end() ? Json(nullptr) : *found;
}

// One session as the export's fields, in the order of export_columns.
Json exported_fields(ExportKind kind, const Json& session, const SoundNames& names) {
    Json row = Json::object();
    row["id"] = session["id"];
    row["started_at"] = local_time_text(session["startedAt"].get<double>());
    row["ended_at"] = local_time_text(session["endedAt"].get<double>());
    // The order of these assignments is the order of the columns: ten fields for a focus session,
    // eight for a listening one.
    if (kind == ExportKind::Focus) {
        row["mode"] = session["mode"];
        row["target_seconds"] = seconds_of(session["targetSeconds"]);
        row["actual_seconds"] = seconds_of(session["actualSeconds"]);
        row["completed"] = session["completed"];
        row["sounds"] = names_of(session["activeSounds"], names);
        row["preset"] = optional_text(session, "preset");
        row["task"] = optional_text(session, "taskDescription");
    } else {
        row["duration_seconds"] = seconds_of(session["durationSeconds"]);
        // The same column name as in a focus export but with other values: noise or lofi here,
        // timer or stopwatch there.
        row["mode"] = session["audioMode"];
        row["sounds"] = names_of(session["activeSounds"], names);
        row["lofi_track"] = optional_text(session, "lofiTrack");
        row["end_reason"] = session["endReason"];
    }
    return row;
}

// The -1 keeps the value on one line. Bytes that are not valid UTF-8 become the replacement
// character; the default handler would throw and lose the export over one bad name.
std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Strings are taken as they are, because dumping them would add JSON's own quotes and escapes
// before csv_field adds the CSV ones. Null becomes an empty field, and the names Rain and Wind
// become "Rain; Wind".
std::string csv_text_of(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string joined;
        for (const Json& item : value) {
            if (!joined.empty()) joined += kNameSeparator;
            joined += item.get<std::string>();
        }
        return joined;
    }
    return dumped(value);  // numbers, and true or false
}

// The last row ends in CR LF too, so the text can be built by appending alone.
void add_csv_row(std::string& text, const std::vector<std::string>& fields) {
    for (std::size_t at = 0; at < fields.size(); ++at) {
        if (at > 0) text += ',';
        text += csv_field(fields[at]);
    }
    text += "\r\n";
}

}  // namespace

// The names match exactly, in lower case; anything else, "Focus" or an empty name included, gives
// no kind.
std::optional<ExportKind> export_kind_named(std::string_view name) {
    if (name == "focus") return ExportKind::Focus;
    if (name == "listening") return ExportKind::Listening;
    return std::nullopt;
}

std::optional<ExportFormat> export_format_named(std::string_view name) {
    if (name == "csv") return ExportFormat::Csv;
    if (name == "json") return ExportFormat::Json;
    return std::nullopt;
}

// Built once on the first call, so the returned reference stays valid for the life of the process.
const std::vector<std::string_view>& export_columns(ExportKind kind) {
    static const std::vector<std::string_view> focus{
        "id",        "started_at", "ended_at", "mode", "target_seconds", "actual_seconds",
        "completed", "sounds",     "preset",   "task"};
    static const std::vector<std::string_view> listening{
        "id",   "started_at", "ended_at",   "duration_seconds",
        "mode", "sounds",     "lofi_track", "end_reason"};
    return kind == ExportKind::Focus ? focus : listening;
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // The field 5" nail becomes "5"" nail" with its outer quotes.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string local_time_text(double epoch_ms) {
    // The milliseconds are dropped, not rounded: 1999 gives second 1.
    const auto seconds = static_cast<std::time_t>(std::floor(epoch_ms / 1000));
    std::tm local{};
    // A time the C library cannot convert gives an empty text, and so an empty field in the
    // export.
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC. An offset of -12600 gives -210 minutes; the sign is
    // taken from that and the digits from the magnitude 210, which makes "-03:30". Dividing the
    // negative number directly would put a minus into both parts.
    const long offset_minutes = local.tm_gmtoff / 60;
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char offset[24];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return std::string(text) + offset;
}

ExportText export_text(ExportKind kind, ExportFormat format, const std::vector<Json>& stored_lists,
                       const SoundNames& names) {
    const auto sessions = sessions_of(kind, stored_lists);
    const auto& columns = export_columns(kind);
    ExportText out;
    out.sessions = sessions.size();
    if (format == ExportFormat::Csv) {
        // The header row is written even when there are no sessions.
        add_csv_row(out.text, std::vector<std::string>(columns.begin(), columns.end()));
        // One buffer for all rows: each row overwrites every element, so nothing of the session
        // before remains.
        std::vector<std::string> fields(columns.size());
        for (const Json* session : sessions) {
            const Json row = exported_fields(kind, *session, names);
            std::size_t at = 0;
            // Filled by position, not by name. A row must therefore have as many fields as there
            // are columns, and its items must come in the order they were added.
            for (const auto& [name, value] : row.items()) fields[at++] = csv_text_of(value);
            add_csv_row(out.text, fields);
        }
        return out;
    }
    // One session a line: a long export stays readable and diffable.
    out.text = "{\"schema\":" + std::to_string(kExportSchema) + ",\"kind\":\"" +
               (kind == ExportKind::Focus ? "focus" : "listening") + "\",\"sessions\":[";
    for (std::size_t at = 0; at < sessions.size(); ++at) {
        // The comma goes before every session but the first, so none is left after the last.
        out.text += at == 0 ? "\n" : ",\n";
        out.text += dumped(exported_fields(kind, *sessions[at], names));
    }
    // Without sessions the brackets close on the same line, as "sessions":[]}.
    out.text += sessions.empty() ? "]}\n" : "\n]}\n";
    return out;
}

deskview::Result<std::size_t> export_history(deskview::StoreManager& stores,
                                             const SoundNames& names, ExportKind kind,
                                             ExportFormat format,
                                             const std::filesystem::path& file) {
    const StoredHistory& stored = kind == ExportKind::Focus ? kFocusHistory : kListeningHistory;
    std::vector<Json> lists;
    // The main store comes first, which decides whose copy of a repeated session is kept.
    for (const char* name : {stored.store, stored.pending_store}) {
        auto store = stores.open(name);
        // Never an export that leaves out what could not be read.
        if (!store)
            return deskview::make_error("cannot read the history: " + store.error().message);
        lists.push_back((*store)->get(stored.key));
    }
    // The zone may have changed since the process started.
    tzset();
    const ExportText exported = export_text(kind, format, lists, names);
    if (file.empty()) return deskview::make_error("no file to export to");
    if (auto written = deskview::write_file_durably(file, exported.text); !written)
        return written.error();
    // The sessions in the file, after the filtering and the removal of repeats, not the number of
    // stored elements.
    return exported.sessions;
}

}  // namespace murmel
