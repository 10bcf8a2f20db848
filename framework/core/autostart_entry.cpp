/*
 * Builds the text and location of an autostart desktop entry; writing the file is left to the
 * caller. The executable path passes through two layers, Exec quoting first and string escaping
 * second, and the order matters because the second must also escape the backslashes added by the
 * first.
 */
#include "autostart_entry.hpp"

#include "xdg_dirs.hpp"

namespace deskview {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of a desktop entry string value; applied to the whole line after quoting.
std::string escape_value(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    bool needs_quotes =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string quoted;
    if (needs_quotes) quoted += '"';
    for (char c : argument) {
        if (c == '%') {
            quoted += "%%";  // a lone % would start a field code
            continue;
        }
        // Inside quotes these four characters take a backslash, so "/opt/a$b" becomes "/opt/a\$b"
        // within its quotes.
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (needs_quotes) quoted += '"';
    return quoted;
}

std::string autostart_entry_text(std::string_view name, const std::filesystem::path& exec,
                                 std::string_view icon) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escape_value(name) + "\n";
    if (!icon.empty()) text += "Icon=" + escape_value(icon) + "\n";
    // escape_value() then doubles that backslash, and the file holds "/opt/a\\$b".
    text += "Exec=" + escape_value(quote_exec_argument(exec.string())) + "\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

std::filesystem::path autostart_entry_path(std::string_view identifier) {
    return xdg_config_home() / "autostart" / (std::string(identifier) + ".desktop");
}

}  // namespace deskview
