/*
 * Defines the actions the app takes from outside and turns a command line or a bus call into a
 * checked call or a worded reason. One constant table drives the lookup, the parameter types, the
 * bus offer and the help text. Command-line words are first converted to the action's declared
 * type, then go through checked_call, as bus calls do; export is the exception, with a parser of
 * its own. The remaining functions word refusals, unanswered calls and import reports, and pick
 * the command line's language.
 */
#include "remote_actions.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "history_export_actions.hpp"
#include "shell_texts.hpp"

namespace murmel {

using deskview::ActionCall;
using deskview::Json;
using deskview::make_error;

// A given name or value may be anything: a reason quotes no more than this of it.
constexpr std::size_t kLongestQuote = 80;

// The limit counts bytes, not characters. If a three-byte Korean syllable fills bytes 79 to 81,
// the cut at 80 lands on a continuation byte and moves back to 79, so the whole syllable is
// dropped. The ellipsis comes on top of the limit.
std::string shortened(std::string_view text) {
    if (text.size() <= kLongestQuote) return std::string(text);
    std::size_t end = kLongestQuote;
    // Not inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

namespace {

// Both limits are inclusive: 180 passes and 181 is refused. The summaries in remote_actions()
// spell the same numbers out by hand, so change them together.
constexpr std::uint32_t kLongestCountdownMinutes = 180;
constexpr std::uint32_t kLongestSleepMinutes = 720;
// The summary of "preferences" lists these names too and has to be kept in step.
constexpr std::string_view kSections[] = {"sounds", "timer", "history", "general", "about"};

std::string in_quotes(std::string_view text) {
    return "\"" + shortened(text) + "\"";
}

// A number as JSON has it, and NaN as NaN (JSON would say null).
std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    return Json(value).dump();
}

// Why an action or its parameter is refused, in the tray language, with its values.
deskview::Error refused(TextId why, bool korean, std::initializer_list<std::string_view> values) {
    return make_error(text(why, korean, values));
}

// Relies on the parameter being null or of the action's declared type, since the typed reads below
// do not test it. Null stands for a parameter that was not given. The result is the form the app
// runs, so the counts of minutes come back as unsigned integers.
deskview::Result<Json> checked_parameter(const RemoteAction& action, const Json& parameter,
                                         bool korean) {
    const std::string_view name = action.name;
    const auto refuse = [korean](TextId why, std::initializer_list<std::string_view> values) {
        return refused(why, korean, values);
    };
    const auto needs = [&] { return refuse(TextId::ActionNeeds, {name, action.parameter_hint}); };
    if (parameter.is_null()) {
        // Among the actions with a parameter only "preferences" may go without; its null then
        // means no section was asked for.
        if (action.parameter_required) return needs();
        return Json(nullptr);
    }
    if (action.parameter_type.empty()) return refuse(TextId::ActionTakesNothing, {name});
    if (name == "export") return checked_export_parameter(parameter, korean);
    if (name == "import") {
        // An empty list is refused as if the parameter were missing.
        if (parameter.empty()) return needs();
        // One path that is empty or relative refuses the whole list. A relative path would be
        // resolved from the app's folder, not the caller's, so the command line makes its paths
        // absolute before this check.
        for (const Json& path : parameter) {
            const auto& text = path.get_ref<const std::string&>();
            if (text.empty() || text.front() != '/')
                return refuse(TextId::ImportPathsAbsolute, {in_quotes(text)});
        }
        return parameter;
    }
    if (name == "volume") {
        const double volume = parameter.get<double>();
        // The finite test is needed for NaN, which compares false with both bounds and would
        // otherwise pass. 0 and 1 themselves are allowed.
        if (!std::isfinite(volume) || volume < 0 || volume > 1)
            return refuse(TextId::VolumeRange, {number_text(volume)});
        return Json(volume);
    }
    if (name == "timer-start") {
        const double minutes = parameter.get<double>();
        // Comparing with the floor refuses fractions such as 2.5, and NaN as well, which is
        // unequal to itself. The bounds are tested before the cast below, so the value is known to
        // fit the unsigned type.
        if (minutes != std::floor(minutes) || minutes < 0 || minutes > kLongestCountdownMinutes)
            return refuse(TextId::TimerMinutesRange, {number_text(minutes)});
        return Json(static_cast<std::uint32_t>(minutes));
    }
    if (name == "sleep") {
        const double minutes = parameter.get<double>();
        if (minutes != std::floor(minutes) || minutes < 0 || minutes > kLongestSleepMinutes)
            return refuse(TextId::SleepMinutesRange, {parameter.dump()});
        return Json(static_cast<std::uint32_t>(minutes));
    }
    // What is left here takes a string: preset, sound, mode and preferences. An action with
    // another parameter type needs its own branch above this read.
    const auto& text = parameter.get_ref<const std::string&>();
    if (name == "mode" && text != "nature" && text != "lofi")
        return refuse(TextId::ModeChoice, {in_quotes(text)});
    if (name == "preferences" &&
        std::find(std::begin(kSections), std::end(kSections), text) == std::end(kSections))
        return refuse(TextId::SectionChoice, {in_quotes(text)});
    if ((name == "preset" || name == "sound") && text.empty()) return needs();
    return parameter;
}

// The text of a command-line parameter as a value of type, or why it is none.
deskview::Result<Json> parameter_of(const RemoteAction& action, const std::string& text,
                                    bool korean) {
    // Handles the types "s", "d" and "u"; parse_command_line deals with the list and export types
    // before it gets here.
    if (action.parameter_type == "s") return Json(text);
    const char* start = text.c_str();
    char* end = nullptr;
    // strtod and strtoull set errno on overflow but do not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    if (action.parameter_type == "d") {
        const double value = std::strtod(start, &end);
        // The end pointer must have reached the end of the text: "0.5x" stops at the x and is
        // refused. "-1" converts here and is refused later by the volume's range check.
        if (!text.empty() && *end == '\0' && errno == 0) return Json(value);
        return refused(TextId::VolumeRange, korean, {in_quotes(text)});
    }
    // strtoull alone would accept leading spaces and signs, and turn "-1" into a huge positive
    // number, so nothing but digits is let through.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c >= '0' && c <= '9';
    });
    const unsigned long long value = digits ? std::strtoull(start, &end, 10) : 0;
    // errno catches numbers too large for the 64-bit type, the comparison those that fit there but
    // not in 32 bits. Only "sleep" and "timer-start" have the type "u", hence the choice between
    // two messages.
    if (!digits || errno != 0 || value > UINT32_MAX) {
        return refused(
            action.name == "sleep" ? TextId::SleepMinutesRange : TextId::TimerMinutesRange, korean,
            {in_quotes(text)});
    }
    return Json(static_cast<std::uint32_t>(value));
}

}  // namespace

// Built on the first call and not changed afterwards, so pointers from find_remote_action stay
// valid. The type string steers the parsing: an empty one allows no parameter, and "as" collects
// all the words that follow.
const std::vector<RemoteAction>& remote_actions() {
    static const std::vector<RemoteAction> actions{
        {"show", "", false, "", "show and focus the bar"},
        {"toggle-window", "", false, "", "show the bar, or hide it when it shows"},
        {"play", "", false, "", "play the current mode (the last mix when nothing is selected)"},
        {"pause", "", false, "", "pause the current mode"},
        {"toggle-playback", "", false, "", "play or pause, as the bar's play button"},
        {"next", "", false, "", "the next preset, or in Lofi mode the next song"},
        {"previous", "", false, "", "the previous preset, or in Lofi mode the previous song"},
        {"preset", "s", true, "<name>", "apply the saved preset of that name"},
        {"sound", "s", true, "<sound id>", "switch that sound on or off"},
        {"mode", "s", true, "<nature|lofi>", "switch the audio mode"},
        {"volume", "d", true, "<0..1>", "set the master volume of the current mode"},
        {"timer-start", "u", true, "<minutes>",
         "start a countdown of 1 to 180 minutes, or the stopwatch with 0"},
        {"timer-toggle", "", false, "", "start, pause or resume the timer"},
        {"timer-stop", "", false, "", "stop the timer and save the run (Stop & Save)"},
        {"timer-reset", "", false, "", "reset the timer"},
        {"sleep", "u", true, "<minutes>",
         "fade out and stop the sounds in 1 to 720 minutes; 0 turns the sleep timer off"},
        {"preferences", "s", false, "[section]",
         "open Preferences (sounds, timer, history, general or about)"},
        {"export", "a{ss}", true, "--what focus|listening --format csv|json FILE",
         "write the focus or the listening history to FILE as CSV or JSON"},
        {"import", "as", true, "<file|folder>...",
         "add sound files, or a folder's, to your own sounds"},
        {"quit", "", false, "", "quit Murmel"},
    };
    return actions;
}

// The match is exact and case-sensitive; an unknown name gives null, which callers must test.
const RemoteAction* find_remote_action(std::string_view name) {
    for (const auto& action : remote_actions())
        if (action.name == name) return &action;
    return nullptr;
}

std::vector<deskview::InstanceAction> instance_actions() {
    std::vector<deskview::InstanceAction> actions;
    // An import takes as long as its files: a later start waits for its report.
    constexpr int kImportAnswerWithinMs = 30 * 60 * 1000;
    // "import" is recognised by its list type, so another action declared with "as" would get the
    // same 1,800,000 ms.
    for (const auto& action : remote_actions())
        actions.push_back({std::string(action.name), std::string(action.parameter_type),
                           action.parameter_type == "as" ? kImportAnswerWithinMs : 0});
    return actions;
}

std::string call_refusal_reason(const deskview::CallRefusal& refusal, bool korean) {
    using Kind = deskview::CallRefusal::Kind;
    // The name comes from the caller and may be of any length. The unknown-action case passes the
    // raw name because in_quotes shortens it itself.
    const std::string name = shortened(refusal.action);
    switch (refusal.kind) {
        case Kind::UnknownAction:
            return text(TextId::UnknownAction, korean, in_quotes(refusal.action));
        case Kind::TooManyParameters:
            return text(TextId::CallTooManyValues, korean, name);
        case Kind::NoParameter:
            return text(TextId::CallTakesNothing, korean, name);
        case Kind::WrongType:
            return text(TextId::CallWrongType, korean,
                        {name, refusal.declared_type, refusal.given_type});
    }
    return {};
}

std::string unanswered_reason(Unanswered why, bool korean) {
    switch (why) {
        case Unanswered::PageReloaded:
            return text(TextId::PageReloadedUnanswered, korean);
        case Unanswered::PageSilent:
            return text(TextId::PageSilentUnanswered, korean);
        case Unanswered::Quitting:
            return text(TextId::QuittingUnanswered, korean);
    }
    return {};
}

// Callers should go on with the returned call, not the one they passed in, as the parameter may
// have been converted on the way.
deskview::Result<ActionCall> checked_call(const ActionCall& call, bool korean) {
    const RemoteAction* action = find_remote_action(call.name);
    if (!action) return refused(TextId::UnknownAction, korean, {in_quotes(call.name)});
    auto parameter = checked_parameter(*action, call.parameter, korean);
    if (!parameter) return parameter.error();
    return ActionCall{call.name, std::move(*parameter)};
}

// The first loop sorts the arguments into words, help or version requests and ignored options.
// After it come, in this order, help and version, export, an empty command line, the list action
// and finally the actions with at most one parameter.
deskview::Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                                 bool korean) {
    CommandLine line;
    std::vector<std::string> words;
    bool options_ended = false;
    // export takes options of its own, and its FILE may begin with a dash.
    std::optional<std::vector<std::string>> export_arguments;
    for (const std::string& argument : arguments) {
        // From here on each argument goes to export's parser as it stands, dashes and "--"
        // included.
        if (export_arguments) {
            export_arguments->push_back(argument);
            continue;
        }
        // "--" ends the options: what follows are words, dashes or not.
        if (argument == "--" && !options_ended) {
            // Only the first "--" is dropped; a second one is kept as a word.
            options_ended = true;
            continue;
        }
        // After an action, its parameter may begin with a dash (a negative volume is still
        // the volume's, and is refused as such).
        const RemoteAction* named = words.empty() ? nullptr : find_remote_action(words[0]);
        const bool list = named != nullptr && named->parameter_type == "as";
        // With "volume -1" the dash follows the action, so "-1" is a word and reaches the range
        // check. In "volume 0.5 --help" the one parameter is already there, so "--help" counts as
        // an option. A list action takes every later argument as a word.
        const bool parameter = options_ended || (!words.empty() && (words.size() < 2 || list));
        if (!parameter && argument.starts_with("-")) {
            if (argument == "--help" || argument == "-h")
                line.kind = CommandLine::Kind::Help;
            else if (argument == "--version")
                line.kind = CommandLine::Kind::Version;
            else
                line.ignored.push_back(argument);
            continue;
        }
        words.push_back(argument);
        if (words.size() == 1 && argument == "export") export_arguments.emplace();
    }
    // A request for help or the version wins over the words beside it, so an unknown action next
    // to it is not reported.
    if (line.kind != CommandLine::Kind::Run) return line;
    if (export_arguments) {
        // The loop above did not look at export's arguments, so help is searched for here, up to a
        // "--", after which "-h" may be a file name.
        for (const std::string& argument : *export_arguments) {
            if (argument == "--") break;
            if (argument == "--help" || argument == "-h") {
                line.kind = CommandLine::Kind::Help;
                return line;
            }
        }
        auto parameter = export_parameter_of(*export_arguments, korean);
        if (!parameter) return parameter.error();
        line.kind = CommandLine::Kind::Action;
        // This call skips checked_call; RemoteActionQueue::run applies that check when it takes
        // the call.
        line.action = {"export", std::move(*parameter)};
        return line;
    }
    // The kind is still Run here, and the ignored options are returned with it.
    if (words.empty()) return line;
    const RemoteAction* action = find_remote_action(words[0]);
    if (!action)
        return refused(TextId::UnknownCommand, korean,
                       {text(TextId::UnknownAction, korean, in_quotes(words[0]))});
    const std::string name(action->name);
    if (action->parameter_type == "as") {
        // Paths as the command's user means them: from the folder the command runs in.
        Json paths = Json::array();
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::error_code error;
            // Only the text of the path is tidied, without resolving links: "../a.ogg" given in
            // /music/rain becomes /music/a.ogg. If no absolute path can be made, the word is
            // passed on as typed, and a relative one is refused by the check below.
            const auto absolute = std::filesystem::absolute(words[i], error);
            paths.push_back(error ? words[i] : absolute.lexically_normal().string());
        }
        auto call = checked_call({name, paths.empty() ? Json(nullptr) : std::move(paths)}, korean);
        if (!call) return call.error();
        line.kind = CommandLine::Kind::Action;
        line.action = std::move(*call);
        return line;
    }
    // words includes the action itself, so "play now" is one word too many for an action without a
    // parameter, and "volume 0.5 1" for one that takes a single value.
    if (words.size() > 2 || (words.size() == 2 && action->parameter_type.empty())) {
        if (action->parameter_type.empty())
            return refused(TextId::ActionTakesNothing, korean, {name});
        return refused(TextId::ActionTakesOne, korean, {name, action->parameter_hint});
    }
    // Stays null when no parameter was typed. checked_call then decides: "preferences" alone
    // passes, "volume" alone is refused.
    Json parameter = nullptr;
    if (words.size() == 2) {
        auto typed = parameter_of(*action, words[1], korean);
        if (!typed) return typed.error();
        parameter = std::move(*typed);
    }
    auto call = checked_call({name, std::move(parameter)}, korean);
    if (!call) return call.error();
    line.kind = CommandLine::Kind::Action;
    line.action = std::move(*call);
    return line;
}

std::string import_report_text(const Json& report, bool korean) {
    std::string report_text;
    const auto line = [&report_text](std::string text) { report_text += std::move(text) + "\n"; };
    // A key that is absent or holds no array counts as 0, so the loops below read only lists that
    // are there.
    const auto count = [&report](const char* key) {
        return report.contains(key) && report[key].is_array() ? report[key].size() : 0;
    };
    const std::size_t added = count("added");
    if (added == 1) line(text(TextId::ImportAddedOne, korean));
    if (added > 1) line(text(TextId::ImportAddedMany, korean, std::to_string(added)));
    if (count("already") > 0) {
        for (const Json& sound : report["already"])
            line(text(TextId::ImportAlready, korean, shortened(sound.value("name", ""))));
    }
    const auto skipped = report.value("skipped", 0);
    if (skipped == 1) line(text(TextId::ImportSkippedOne, korean));
    if (skipped > 1) line(text(TextId::ImportSkippedMany, korean, std::to_string(skipped)));
    if (count("failed") > 0) {
        for (const Json& failed : report["failed"]) line(failed.value("message", ""));
    }
    // The text is therefore never empty, and every line in it ends with a newline.
    if (report_text.empty()) line(text(TextId::ImportNothing, korean));
    return report_text;
}

bool korean_locale() {
    // The first variable that is set and not empty decides alone: with LC_ALL=C and
    // LANG=en_US.UTF-8 the result is Korean.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const std::string_view locale(value);
        // "en_US.UTF-8" is cut at the underscore to "en". A name without a separator, such as "C",
        // is taken whole.
        const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
        return language != "en";
    }
    return true;
}

std::string help_text() {
    std::string text =
        "Usage: murmel [ACTION [PARAMETER...]]\n"
        "Without an action, starts Murmel (or shows the running one). With one, the running\n"
        "Murmel does it (a Murmel is started first when none runs).\n"
        "\n"
        "Actions:\n";
    for (const auto& action : remote_actions()) {
        std::string usage = "  " + std::string(action.name);
        if (!action.parameter_hint.empty()) usage += " " + std::string(action.parameter_hint);
        // Summaries start at column 30: "  volume <0..1>" has 15 characters and gets 15 spaces. A
        // usage of 30 characters or more gets a single space instead.
        usage.resize(std::max<std::size_t>(usage.size() + 1, 30), ' ');
        text += usage + std::string(action.summary) + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  --help                      show this help\n"
        "  --version                   show the version\n"
        "\n"
        "Exit status: 0 applied, 1 the running Murmel did not answer, 2 an unknown action,\n"
        "a bad parameter, or a reason the action cannot be done (printed on standard error).\n";
    return text;
}

}  // namespace murmel
