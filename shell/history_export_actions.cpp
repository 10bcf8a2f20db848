/*
 * Leads three ways in to the one export: the command line, the action with a JSON parameter, and
 * the page's command with its save chooser. The first two each check their input into the same
 * {what, format, file} object, which job_of then reads without checking again. With the app
 * running, export_in_background reads and writes on a worker and brings the result back to the
 * main thread. export_without_app does the same work in the calling thread, with a store manager
 * of its own.
 */
#include "history_export_actions.hpp"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "app_config.hpp"
#include "history_export.hpp"
#include "log.hpp"
#include "save_chooser.hpp"
#include "shell_texts.hpp"
#include "store.hpp"
#include "xdg_dirs.hpp"

namespace murmel {

using deskview::Json;
using deskview::make_error;

namespace {

constexpr const char* kLogSource = "murmel::export";

std::string in_quotes(const std::string& text) {
    return "\"" + text + "\"";
}

// What and Format stand for a value that was given but is not known, NoWhat and NoFormat for one
// that was not given at all.
enum class Problem { What, Format, NoWhat, NoFormat, NoFile, Files, Option, NoValue };

// given is used by What, Format, Option and NoValue and ignored by the others. For NoValue it is
// the option's name, which goes in without quotes.
std::string problem_text(Problem problem, bool korean, const std::string& given = {}) {
    switch (problem) {
        case Problem::What:
            return text(TextId::ExportWhatChoice, korean, in_quotes(given));
        case Problem::Format:
            return text(TextId::ExportFormatChoice, korean, in_quotes(given));
        case Problem::NoWhat:
            return text(TextId::ExportNeedsWhat, korean);
        case Problem::NoFormat:
            return text(TextId::ExportNeedsFormat, korean);
        case Problem::NoFile:
            return text(TextId::ExportNeedsFile, korean);
        case Problem::Files:
            return text(TextId::ExportOneFile, korean);
        case Problem::Option:
            return text(TextId::ExportUnknownOption, korean, in_quotes(given));
        case Problem::NoValue:
            return text(TextId::ExportNeedsValue, korean, given);
    }
    return {};
}

// The export's parameter once every field is known good.
Json parameter_json(const std::string& what, const std::string& format, const std::string& file) {
    return Json{{"what", what}, {"format", format}, {"file", file}};
}

std::string failure_text(const std::string& reason, bool korean) {
    return text(TextId::ExportFailed, korean, reason);
}

struct ExportJob {
    ExportKind kind;
    ExportFormat format;
    std::filesystem::path file;
};

// The parameter must come from export_parameter_of or checked_export_parameter: both names are
// dereferenced as known, and the three fields are read as present strings.
ExportJob job_of(const Json& parameter) {
    return {*export_kind_named(parameter["what"].get<std::string>()),
            *export_format_named(parameter["format"].get<std::string>()),
            parameter["file"].get<std::string>()};
}

// Today's date where the user is, for a file name.
std::string local_date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::filesystem::path data_folder(const std::string& identifier) {
    return deskview::xdg_data_home() / identifier;
}

// Main thread: the export written on a worker, done told on the main thread again.
void export_in_background(deskview::App& app, ExportJob job,
                          std::function<void(deskview::Result<std::size_t>)> done) {
    // Until the state holds the stores there is nothing to read. done is then called at once,
    // before this function returns, so a caller must be ready for that.
    auto stores = app.state().try_get<deskview::StoreManager>();
    if (!stores) {
        done(make_error("the stores are not open yet"));
        return;
    }
    // job and done move into the closure because this call returns before the worker runs. app is
    // held by reference and has to outlive the work.
    app.runtime().spawn_blocking([&app, stores, job = std::move(job), done = std::move(done)] {
        // The sound names are looked up here, on the worker, from the same folder as the stores.
        auto written = export_history(*stores, sound_names_in(stores->folder()), job.kind,
                                      job.format, job.file);
        if (written)
            deskview::log(
                deskview::LogLevel::Info, kLogSource,
                "exported " + std::to_string(*written) + " sessions to " + job.file.string());
        else
            deskview::log(deskview::LogLevel::Warn, kLogSource, written.error().message);
        // done is called on the main thread after success and failure alike, so callers can touch
        // the app from it.
        app.run_on_main([done, written = std::move(written)] { done(written); });
    });
}

}  // namespace

std::string export_usage(bool korean) {
    return text(TextId::ExportUsage, korean);
}

deskview::Result<Json> export_parameter_of(const std::vector<std::string>& arguments, bool korean) {
    // Every refusal of the command line also carries the usage line; those of
    // checked_export_parameter do not.
    const auto refuse = [korean](Problem problem, const std::string& given = {}) {
        return make_error(problem_text(problem, korean, given) + "\n" + export_usage(korean));
    };
    std::optional<std::string> what;
    std::optional<std::string> format;
    std::vector<std::string> files;
    bool options_ended = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // A lone "-" counts as a file name, and after "--" everything does, so "-- -week.csv"
        // names the file -week.csv.
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        // "--what=focus" is cut at the first equals sign. Without one, equals is npos and substr
        // returns the whole argument.
        const std::string option = argument.substr(0, equals);
        if (option != "--what" && option != "--format") return refuse(Problem::Option, argument);
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (at + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, and moving at past it keeps
            // it from being read again. "--what --format" is therefore refused for the unknown
            // value "--format".
            value = arguments[++at];
        } else {
            return refuse(Problem::NoValue, option);
        }
        if (option == "--what") {
            if (!export_kind_named(value)) return refuse(Problem::What, value);
            // An option given twice is no error: the last value counts, though each one must be
            // valid.
            what = value;
        } else {
            if (!export_format_named(value)) return refuse(Problem::Format, value);
            format = value;
        }
    }
    if (!what) return refuse(Problem::NoWhat);
    if (!format) return refuse(Problem::NoFormat);
    // An empty argument does not start with a dash and so lands among the files; it is refused
    // here as no file.
    if (files.empty() || files[0].empty()) return refuse(Problem::NoFile);
    if (files.size() > 1) return refuse(Problem::Files);
    // The running Murmel has a working directory of its own.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(files[0], error);
    if (error) return refuse(Problem::NoFile);
    // The path is tidied by its text alone, without looking at the disk: from /tmp, "a/../b.csv"
    // becomes /tmp/b.csv. Being absolute, it also passes the test in checked_export_parameter.
    return parameter_json(*what, *format, absolute.lexically_normal().string());
}

deskview::Result<Json> checked_export_parameter(const Json& parameter, bool korean) {
    const auto refuse = [korean](Problem problem, const std::string& given = {}) {
        return make_error(problem_text(problem, korean, given));
    };
    if (!parameter.is_object()) return refuse(Problem::NoFile);
    // An unknown key is refused, not ignored, so a misspelt field is named in the answer.
    for (const auto& [key, value] : parameter.items())
        if (key != "what" && key != "format" && key != "file") return refuse(Problem::Option, key);
    // An absent field and one that is not a string both come back empty and are reported as
    // missing. The name hides the function text in this scope, which is why the call below is
    // written murmel::text.
    const auto text = [&](const char* key) {
        auto found = parameter.find(key);
        return found != parameter.end() && found->is_string() ? found->get<std::string>()
                                                              : std::string();
    };
    const std::string what = text("what");
    const std::string format = text("format");
    const std::string file = text("file");
    if (what.empty()) return refuse(Problem::NoWhat);
    if (!export_kind_named(what)) return refuse(Problem::What, what);
    if (format.empty()) return refuse(Problem::NoFormat);
    if (!export_format_named(format)) return refuse(Problem::Format, format);
    if (file.empty()) return refuse(Problem::NoFile);
    // Against whose working directory a relative name would go is anybody's guess.
    if (!std::filesystem::path(file).is_absolute())
        return make_error(murmel::text(TextId::ExportNeedsAbsolute, korean, in_quotes(file)));
    return parameter_json(what, format, file);
}

void run_export_action(deskview::App& app, const Json& parameter, bool korean,
                       std::function<void(std::optional<std::string> failure)> done) {
    // done gets nothing on success and the translated reason otherwise. It runs on the main thread
    // later, or within this call when the stores are not open yet.
    export_in_background(
        app, job_of(parameter),
        [korean, done = std::move(done)](const deskview::Result<std::size_t>& written) {
            if (written)
                done(std::nullopt);
            else
                done(failure_text(written.error().message, korean));
        });
}

int export_without_app(const std::string& identifier, const Json& parameter, bool korean) {
    const ExportJob job = job_of(parameter);
    // There is no app state to take the stores from, so they are opened here and live until the
    // export is written.
    deskview::StoreManager stores(data_folder(identifier));
    auto written =
        export_history(stores, sound_names_in(stores.folder()), job.kind, job.format, job.file);
    if (!written) {
        std::cerr << "murmel: " << failure_text(written.error().message, korean) << std::endl;
        return 2;
    }
    return 0;
}

void register_history_export_command(deskview::App& app) {
    app.commands().add_async(
        "history_export",
        {{"what", deskview::ArgType::String}, {"title", deskview::ArgType::String}},
        [&app](deskview::Invocation&& call, const deskview::Reply& reply) {
            // Checked before the arguments are read, so another window cannot open the chooser
            // through this command.
            if (call.window_label != kMainWindow) {
                reply(make_error("only the main window exports the history"));
                return;
            }
            const std::string what = call.args["what"].get<std::string>();
            // what is checked before it becomes part of the suggested file name, for example
            // murmel-focus-2027-01-04.csv.
            const auto kind = export_kind_named(what);
            if (!kind) {
                reply(make_error("history_export exports focus or listening, not " +
                                 in_quotes(what)));
                return;
            }
            deskview::SaveChoice choice{call.args["title"].get<std::string>(),
                                        "murmel-" + what + "-" + local_date_text() + ".csv",
                                        {{"CSV", "*.csv"}, {"JSON", "*.json"}}};
            // Everything but app is captured by value, so the answer can come after this handler
            // has returned and its call is gone.
            auto chosen = [&app, kind = *kind, reply](std::optional<std::filesystem::path> path) {
                // Closing the chooser is an answer, not an error, so the page can tell it from a
                // failed export.
                if (!path) {
                    reply(Json{{"cancelled", true}});
                    return;
                }
                // The name decides, not the filter picked in the chooser. The comparison is
                // case-sensitive: week.json gives JSON, while week.JSON or a name without an
                // extension gives CSV under the name as chosen.
                const auto format =
                    path->extension() == ".json" ? ExportFormat::Json : ExportFormat::Csv;
                export_in_background(
                    app, {kind, format, *path},
                    [reply, path = *path, format](const deskview::Result<std::size_t>& written) {
                        if (!written) {
                            reply(written.error());
                            return;
                        }
                        // sessions may be 0: an empty history still writes a file, with a header
                        // row or an empty list.
                        reply(Json{{"file", path.string()},
                                   {"format", format == ExportFormat::Json ? "json" : "csv"},
                                   {"sessions", *written}});
                    });
            };
            // Covers only a chooser that could not be shown; what the user picks arrives through
            // chosen.
            if (auto shown = deskview::choose_save_file(app, call.window_label, choice, chosen);
                !shown)
                reply(shown.error());
        });
}

}  // namespace murmel
