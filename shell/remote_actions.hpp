// The actions other programs may ask of the running app (over D-Bus, or as `murmel <action>`):
// their names, parameter types and the checks their parameters get before the app acts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "single_instance.hpp"

namespace murmel {

struct RemoteAction {
    std::string_view name;
    // The GVariant type of the parameter ("s", "d", "u", "as": every word after the action,
    // "a{ss}"), or empty for none.
    std::string_view parameter_type;
    bool parameter_required = false;
    std::string_view parameter_hint;  // how --help shows the parameter
    std::string_view summary;         // one line for --help
};

// Every action, in the order --help lists them.
const std::vector<RemoteAction>& remote_actions();
const RemoteAction* find_remote_action(std::string_view name);
// The actions as the running instance offers them on the bus.
std::vector<deskview::InstanceAction> instance_actions();

// The call as the app runs it (a section or a number in its checked form), or a one-line
// reason: a missing, surplus or out-of-range parameter. The parameter is of the action's
// declared type or null, as the bus delivers it; the name is one of the actions.
// The reason is in Korean with korean, else in English.
deskview::Result<deskview::ActionCall> checked_call(const deskview::ActionCall& call,
                                                    bool korean = false);

// text, cut to a length a one-line reason or a log line can quote (with an ellipsis).
std::string shortened(std::string_view text);

// The reason for a call from the bus the instance refuses before the app sees it.
std::string call_refusal_reason(const deskview::CallRefusal& refusal, bool korean);

// Why an action the app took went unanswered; the caller may try again.
enum class Unanswered { PageReloaded, PageSilent, Quitting };
std::string unanswered_reason(Unanswered why, bool korean);

// What `murmel ...` asks for.
struct CommandLine {
    enum class Kind { Run, Action, Help, Version };
    Kind kind = Kind::Run;
    deskview::ActionCall action;       // with Action: checked
    std::vector<std::string> ignored;  // options the app does not know, logged
};

// The command line, or a one-line reason for exiting with status 2 (an unknown action, a
// parameter that is missing, surplus, of the wrong type or out of range).
deskview::Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                                 bool korean = false);

// Whether the command line speaks Korean: the interface's rule for a user who has not chosen,
// applied to the locale (LC_ALL, LC_MESSAGES, LANG, as gettext reads them). English for an
// English locale, Korean for a Korean one, and Korean, the interface's fallback, for any other
// (C, POSIX, a language it has no texts for).
bool korean_locale();

// What an import's report says, line by line: how many sounds were added, which were already
// there, how many files of a folder were skipped, and each failure.
std::string import_report_text(const deskview::Json& report, bool korean = false);

// What `murmel --help` prints.
std::string help_text();

}  // namespace murmel
