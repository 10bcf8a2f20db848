// The history out of the app: the focus sessions or the listening sessions as CSV or JSON,
// made from the stored lists and written to a file the way the stores write theirs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "sound_names.hpp"
#include "store.hpp"

namespace murmel {

enum class ExportKind { Focus, Listening };
enum class ExportFormat { Csv, Json };

// "focus" or "listening"; "csv" or "json".
std::optional<ExportKind> export_kind_named(std::string_view name);
std::optional<ExportFormat> export_format_named(std::string_view name);

// Version of the JSON export's layout, its `schema` field.
inline constexpr int kExportSchema = 1;

// The column names of a CSV export, and the field names of a JSON export's sessions.
const std::vector<std::string_view>& export_columns(ExportKind kind);

// text as one RFC 4180 field: quoted when it holds a comma, a quote, CR or LF, with its
// quotes doubled.
std::string csv_field(std::string_view text);
// A time (milliseconds since the epoch) in ISO 8601 at the second, in the process's local
// time zone with its offset then ("2027-01-04T10:00:00+01:00").
std::string local_time_text(double epoch_ms);

struct ExportText {
    std::string text;
    std::size_t sessions = 0;
};

// The sessions of the stored lists (a focus list of sessions, or a listening history of day
// records), each id once (its first occurrence), oldest start first. Elements the history
// cannot show are left out.
ExportText export_text(ExportKind kind, ExportFormat format,
                       const std::vector<deskview::Json>& stored_lists, const SoundNames& names);

// Reads the stored history of kind through stores (so records in a store's journal are in it)
// and writes it to file atomically: a temporary file in the same folder, synced and renamed,
// so that file is either what it was or the whole export. The number of sessions written, or
// a one-line reason.
deskview::Result<std::size_t> export_history(deskview::StoreManager& stores,
                                             const SoundNames& names, ExportKind kind,
                                             ExportFormat format,
                                             const std::filesystem::path& file);

}  // namespace murmel
