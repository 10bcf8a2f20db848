/*
 * Turns an accelerator text into modifier flags plus one X key symbol name, and turns that
 * structure back into the form GTK parses. Parsing splits the text at '+', trims and lower-cases
 * each part, and tries it first as a modifier and then as a key. The parsed key holds letters in
 * upper case; their final case is decided only when the GTK text is written, because it depends on
 * Shift. No state is kept between calls.
 */
#include "accelerator.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace deskview {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// The result is a view into the caller's text. Only spaces are removed, so a tab stays in the part
// and makes it an unknown key.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Sets the modifier the token names; false when it names none.
bool apply_modifier(const std::string& token, Accelerator& accelerator) {
    // The Command spellings set the same flag as Control, so "Cmd+Ctrl+P" equals "Ctrl+P".
    // Repeating a modifier is not an error.
    if (token == "commandorcontrol" || token == "cmdorctrl" || token == "control" ||
        token == "ctrl" || token == "command" || token == "cmd") {
        accelerator.control = true;
    } else if (token == "shift") {
        accelerator.shift = true;
    } else if (token == "alt" || token == "option") {
        accelerator.alt = true;
    } else if (token == "super" || token == "meta") {
        accelerator.super = true;
    } else {
        return false;
    }
    return true;
}

// Expects a token already in lower case, since the comparisons are exact. Gives nullopt for a key
// it does not know, which the parser reports as an error.
std::optional<std::string> key_name(const std::string& token) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 33> keys{{
        {"space", "space"},
        {"comma", "comma"},
        {"period", "period"},
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"tab", "Tab"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"minus", "minus"},
        {"equal", "equal"},
        {"plus", "equal"},
        {"slash", "slash"},
        {"backslash", "backslash"},
        {"semicolon", "semicolon"},
        {"quote", "apostrophe"},
        {"backquote", "grave"},
        {"bracketleft", "bracketleft"},
        {"bracketright", "bracketright"},
    }};
    if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') {
        return std::string(1, static_cast<char>(token[0] - 'a' + 'A'));
    }
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return token;
    // Pages name a key by the character it types ("/", or "?" with Shift held): the X key
    // symbol of that character.
    static constexpr std::array<std::pair<char, std::string_view>, 31> characters{{
        {',', "comma"},       {'.', "period"},       {'/', "slash"},       {'?', "question"},
        {';', "semicolon"},   {':', "colon"},        {'\'', "apostrophe"}, {'"', "quotedbl"},
        {'[', "bracketleft"}, {']', "bracketright"}, {'{', "braceleft"},   {'}', "braceright"},
        {'\\', "backslash"},  {'|', "bar"},          {'-', "minus"},       {'_', "underscore"},
        {'=', "equal"},       {'`', "grave"},        {'~', "asciitilde"},  {'!', "exclam"},
        {'@', "at"},          {'#', "numbersign"},   {'$', "dollar"},      {'%', "percent"},
        {'^', "asciicircum"}, {'&', "ampersand"},    {'*', "asterisk"},    {'(', "parenleft"},
        {')', "parenright"},  {'<', "less"},         {'>', "greater"},
    }};
    // '+' has no entry because the parser splits at it and it never arrives here as a token. That
    // key is written "plus", which gives the symbol "equal".
    if (token.size() == 1) {
        for (const auto& [character, symbol] : characters) {
            if (token[0] == character) return std::string(symbol);
        }
    }
    // Accepts "f1" to "f24". "f0" and "f05" are refused for the leading zero and "f25" for its
    // range. A lone "f" has already been returned as a letter.
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
        std::string_view digits = std::string_view(token).substr(1);
        bool numeric = digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (numeric && digits[0] != '0') {
            // At most two characters, all digits, reach this call, so std::stoi can neither throw
            // nor overflow.
            int number = std::stoi(std::string(digits));
            if (number >= 1 && number <= 24) return "F" + std::string(digits);
        }
    }
    for (const auto& [name, gdk] : keys) {
        if (token == name) return std::string(gdk);
    }
    return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    auto fail = [&](const std::string& why) {
        return make_error("invalid accelerator `" + std::string(text) + "`: " + why);
    };
    if (trim(text).empty()) return fail("empty");

    Accelerator accelerator;
    std::size_t start = 0;
    // "Ctrl+Shift+p" gives the parts "Ctrl", "Shift" and "p", setting control, shift and the key
    // "P". The order of parts is not checked, so a modifier may also follow the key. A trailing or
    // doubled '+' leaves an empty part and fails.
    for (;;) {
        std::size_t end = text.find('+', start);
        // For the last part end is npos, and substr() cuts the oversized count down to the rest of
        // the text.
        std::string_view part = trim(text.substr(start, end - start));
        if (part.empty()) return fail("empty part");
        std::string token = lower(part);
        if (!apply_modifier(token, accelerator)) {
            auto key = key_name(token);
            // Quotes the part as the page wrote it, not the lower-cased token.
            if (!key) return fail("unknown key `" + std::string(part) + "`");
            if (!accelerator.key.empty()) return fail("more than one key");
            accelerator.key = std::move(*key);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (accelerator.key.empty()) return fail("no key");
    return accelerator;
}

std::string to_gtk_accelerator(const Accelerator& accelerator) {
    std::string text;
    if (accelerator.control) text += "<Control>";
    if (accelerator.shift) text += "<Shift>";
    if (accelerator.alt) text += "<Alt>";
    if (accelerator.super) text += "<Super>";
    const std::string& key = accelerator.key;
    // Only single letters change case: the key "P" with control gives "<Control>p", and with Shift
    // added "<Control><Shift>P". Names such as "Return" or "F5" must keep their spelling. Both
    // cases are handled because a caller can fill the structure without the parser.
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'))) {
        char letter = key[0];
        bool upper = letter >= 'A' && letter <= 'Z';
        if (accelerator.shift && !upper) letter = static_cast<char>(letter - 'a' + 'A');
        if (!accelerator.shift && upper) letter = static_cast<char>(letter - 'A' + 'a');
        text += letter;
    } else {
        text += key;
    }
    return text;
}

}  // namespace deskview
