#include "remote_actions.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace murmel {

using deskview::ActionCall;
using deskview::Json;
using deskview::make_error;

// A given name or value may be anything: a reason quotes no more than this of it.
constexpr std::size_t kLongestQuote = 80;

std::string shortened(std::string_view text) {
    if (text.size() <= kLongestQuote) return std::string(text);
    std::size_t end = kLongestQuote;
    // Not inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

namespace {

constexpr std::uint32_t kLongestCountdownMinutes = 180;
constexpr std::uint32_t kLongestSleepMinutes = 720;
constexpr std::string_view kSections[] = {"sounds", "timer", "history", "general", "about"};

std::string in_quotes(std::string_view text) {
    return "\"" + shortened(text) + "\"";
}

// A number as JSON has it, and NaN as NaN (JSON would say null).
std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    return Json(value).dump();
}

enum class Reason {
    UnknownAction,
    Needs,
    NoParameter,
    OneParameter,
    Volume,
    Minutes,
    SleepMinutes,
    Mode,
    Section,
    ImportPaths
};

// Why an action or its parameter is refused, in English or Korean: the action's name, its
// parameter's hint and what was given.
std::string reason(Reason why, bool korean, const std::string& name, std::string_view hint = {},
                   const std::string& given = {}) {
    const std::string hinted(hint);
    switch (why) {
        case Reason::UnknownAction:
            return korean ? "알 수 없는 동작 " + in_quotes(name)
                          : "unknown action " + in_quotes(name);
        case Reason::Needs:
            return korean ? name + "에는 " + hinted + "이(가) 필요합니다"
                          : name + " needs " + hinted;
        case Reason::NoParameter:
            return korean ? name + "은(는) 인자를 받지 않습니다" : name + " takes no parameter";
        case Reason::OneParameter:
            return korean ? name + "은(는) 인자를 하나만 받습니다: " + hinted
                          : name + " takes one parameter, " + hinted;
        case Reason::Volume:
            return korean ? "volume은 0에서 1 사이의 숫자를 받습니다 (받은 값: " + given + ")"
                          : "volume takes a number from 0 to 1, not " + given;
        case Reason::Minutes:
            return korean ? "timer-start는 1에서 180 사이의 분, 또는 스톱워치의 0을 받습니다 "
                            "(받은 값: " +
                                given + ")"
                          : "timer-start takes whole minutes from 1 to 180, or 0 for the "
                            "stopwatch, not " +
                                given;
        case Reason::SleepMinutes:
            return korean ? "sleep은 1에서 720 사이의 분, 또는 끄기의 0을 받습니다 (받은 값: " +
                                given + ")"
                          : "sleep takes whole minutes from 1 to 720, or 0 to turn it off, not " +
                                given;
        case Reason::Mode:
            return korean ? "mode는 nature 또는 lofi를 받습니다 (받은 값: " + given + ")"
                          : "mode takes nature or lofi, not " + given;
        case Reason::Section:
            return korean
                       ? "preferences는 sounds, timer, history, general, about 중 하나를 "
                         "받습니다 (받은 값: " +
                             given + ")"
                       : "preferences takes sounds, timer, history, general or about, not " + given;
        case Reason::ImportPaths:
            return korean ? "import는 파일이나 폴더의 절대 경로를 받습니다 (받은 값: " + given + ")"
                          : "import takes absolute paths of files or folders, not " + given;
    }
    return {};
}

deskview::Result<Json> checked_parameter(const RemoteAction& action, const Json& parameter,
                                         bool korean) {
    const std::string name(action.name);
    const auto refuse = [&](Reason why, const std::string& given = {}) {
        return make_error(reason(why, korean, name, action.parameter_hint, given));
    };
    if (parameter.is_null()) {
        if (action.parameter_required) return refuse(Reason::Needs);
        return Json(nullptr);
    }
    if (action.parameter_type.empty()) return refuse(Reason::NoParameter);
    if (name == "import") {
        if (parameter.empty()) return refuse(Reason::Needs);
        for (const Json& path : parameter) {
            const auto& text = path.get_ref<const std::string&>();
            if (text.empty() || text.front() != '/')
                return refuse(Reason::ImportPaths, in_quotes(text));
        }
        return parameter;
    }
    if (name == "volume") {
        const double volume = parameter.get<double>();
        if (!std::isfinite(volume) || volume < 0 || volume > 1)
            return refuse(Reason::Volume, number_text(volume));
        return Json(volume);
    }
    if (name == "timer-start") {
        const double minutes = parameter.get<double>();
        if (minutes != std::floor(minutes) || minutes < 0 || minutes > kLongestCountdownMinutes)
            return refuse(Reason::Minutes, number_text(minutes));
        return Json(static_cast<std::uint32_t>(minutes));
    }
    if (name == "sleep") {
        const double minutes = parameter.get<double>();
        if (minutes != std::floor(minutes) || minutes < 0 || minutes > kLongestSleepMinutes)
            return refuse(Reason::SleepMinutes, parameter.dump());
        return Json(static_cast<std::uint32_t>(minutes));
    }
    const auto& text = parameter.get_ref<const std::string&>();
    if (name == "mode" && text != "nature" && text != "lofi")
        return refuse(Reason::Mode, in_quotes(text));
    if (name == "preferences" &&
        std::find(std::begin(kSections), std::end(kSections), text) == std::end(kSections))
        return refuse(Reason::Section, in_quotes(text));
    if ((name == "preset" || name == "sound") && text.empty()) return refuse(Reason::Needs);
    return parameter;
}

// The text of a command-line parameter as a value of type, or why it is none.
deskview::Result<Json> parameter_of(const RemoteAction& action, const std::string& text,
                                    bool korean) {
    if (action.parameter_type == "s") return Json(text);
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    if (action.parameter_type == "d") {
        const double value = std::strtod(start, &end);
        if (!text.empty() && *end == '\0' && errno == 0) return Json(value);
        return make_error(reason(Reason::Volume, korean, "volume", {}, in_quotes(text)));
    }
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c >= '0' && c <= '9';
    });
    const unsigned long long value = digits ? std::strtoull(start, &end, 10) : 0;
    if (!digits || errno != 0 || value > UINT32_MAX) {
        if (action.name == "sleep")
            return make_error(reason(Reason::SleepMinutes, korean, "sleep", {}, in_quotes(text)));
        return make_error(reason(Reason::Minutes, korean, "timer-start", {}, in_quotes(text)));
    }
    return Json(static_cast<std::uint32_t>(value));
}

}  // namespace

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
        {"import", "as", true, "<file|folder>...",
         "add sound files, or a folder's, to your own sounds"},
        {"quit", "", false, "", "quit Murmel"},
    };
    return actions;
}

const RemoteAction* find_remote_action(std::string_view name) {
    for (const auto& action : remote_actions())
        if (action.name == name) return &action;
    return nullptr;
}

std::vector<deskview::InstanceAction> instance_actions() {
    std::vector<deskview::InstanceAction> actions;
    // An import takes as long as its files: a later start waits for its report.
    constexpr int kImportAnswerWithinMs = 30 * 60 * 1000;
    for (const auto& action : remote_actions())
        actions.push_back({std::string(action.name), std::string(action.parameter_type),
                           action.parameter_type == "as" ? kImportAnswerWithinMs : 0});
    return actions;
}

std::string call_refusal_reason(const deskview::CallRefusal& refusal, bool korean) {
    using Kind = deskview::CallRefusal::Kind;
    const std::string name = shortened(refusal.action);
    switch (refusal.kind) {
        case Kind::UnknownAction:
            return reason(Reason::UnknownAction, korean, refusal.action);
        case Kind::TooManyParameters:
            return korean ? name + "은(는) 인자를 하나까지만 받습니다"
                          : "the action " + name + " takes one parameter at most";
        case Kind::NoParameter:
            return korean ? name + "은(는) 인자를 받지 않습니다"
                          : "the action " + name + " takes no parameter";
        case Kind::WrongType:
            return korean ? name + "은(는) " + refusal.declared_type +
                                " 형식의 인자를 받습니다 (받은 형식: " + refusal.given_type + ")"
                          : "the action " + name + " takes a parameter of type " +
                                refusal.declared_type + ", not " + refusal.given_type;
    }
    return {};
}

std::string unanswered_reason(Unanswered why, bool korean) {
    switch (why) {
        case Unanswered::PageReloaded:
            return korean ? "창이 응답하기 전에 다시 불러와졌습니다. 다시 시도하세요"
                          : "the page reloaded before it answered; try again";
        case Unanswered::PageSilent:
            return korean ? "창이 제때 응답하지 않았습니다. 다시 시도하세요"
                          : "the page did not answer in time; try again";
        case Unanswered::Quitting:
            return korean ? "Murmel이 종료하는 중입니다" : "Murmel is quitting";
    }
    return {};
}

deskview::Result<ActionCall> checked_call(const ActionCall& call, bool korean) {
    const RemoteAction* action = find_remote_action(call.name);
    if (!action) return make_error(reason(Reason::UnknownAction, korean, call.name));
    auto parameter = checked_parameter(*action, call.parameter, korean);
    if (!parameter) return parameter.error();
    return ActionCall{call.name, std::move(*parameter)};
}

deskview::Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                                 bool korean) {
    CommandLine line;
    std::vector<std::string> words;
    bool options_ended = false;
    for (const std::string& argument : arguments) {
        // "--" ends the options: what follows are words, dashes or not.
        if (argument == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        // After an action, its parameter may begin with a dash (a negative volume is still
        // the volume's, and is refused as such).
        const RemoteAction* named = words.empty() ? nullptr : find_remote_action(words[0]);
        const bool list = named != nullptr && named->parameter_type == "as";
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
    }
    if (line.kind != CommandLine::Kind::Run) return line;
    if (words.empty()) return line;
    const RemoteAction* action = find_remote_action(words[0]);
    if (!action)
        return make_error(
            reason(Reason::UnknownAction, korean, words[0]) +
            (korean ? " (murmel --help에 목록이 있습니다)" : " (murmel --help lists them)"));
    const std::string name(action->name);
    if (action->parameter_type == "as") {
        // Paths as the command's user means them: from the folder the command runs in.
        Json paths = Json::array();
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::error_code error;
            const auto absolute = std::filesystem::absolute(words[i], error);
            paths.push_back(error ? words[i] : absolute.lexically_normal().string());
        }
        auto call = checked_call({name, paths.empty() ? Json(nullptr) : std::move(paths)}, korean);
        if (!call) return call.error();
        line.kind = CommandLine::Kind::Action;
        line.action = std::move(*call);
        return line;
    }
    if (words.size() > 2 || (words.size() == 2 && action->parameter_type.empty()))
        return make_error(
            reason(action->parameter_type.empty() ? Reason::NoParameter : Reason::OneParameter,
                   korean, name, action->parameter_hint));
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
    std::string text;
    const auto count = [&report](const char* key) {
        return report.contains(key) && report[key].is_array() ? report[key].size() : 0;
    };
    const std::size_t added = count("added");
    if (added > 0) {
        text += korean ? std::to_string(added) + "개의 소리를 추가했습니다\n"
                       : "Added " + std::to_string(added) + (added == 1 ? " sound\n" : " sounds\n");
    }
    if (count("already") > 0) {
        for (const Json& sound : report["already"]) {
            const std::string name = shortened(sound.value("name", ""));
            text += korean ? name + "은(는) 이미 내 소리에 있습니다\n"
                           : name + " is already in your sounds\n";
        }
    }
    const auto skipped = report.value("skipped", 0);
    if (skipped > 0) {
        text +=
            korean
                ? "소리 파일이 아닌 파일 " + std::to_string(skipped) + "개를 건너뛰었습니다\n"
                : "Skipped " + std::to_string(skipped) +
                      (skipped == 1 ? " file that is not audio\n" : " files that are not audio\n");
    }
    if (count("failed") > 0) {
        for (const Json& failed : report["failed"]) text += failed.value("message", "") + "\n";
    }
    if (text.empty()) text = korean ? "추가된 소리가 없습니다\n" : "No sounds were added\n";
    return text;
}

bool korean_locale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const std::string_view locale(value);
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
