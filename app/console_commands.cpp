/*
 * Sorts a console line into chat or a command. Only lines beginning with '/' are commands; the
 * command name runs up to the first space or tab, and the rest is trimmed.
 */
#include "app/console_commands.h"

namespace qor {
namespace {

// A line that is all blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

console_command read_console_command(std::string_view line) {
    using kind = console_command::kind;
    if (!line.starts_with('/')) return {kind::chat, std::string(line)};
    // One '/' is dropped, so "//help" is sent as the chat line "/help".
    if (line.starts_with("//")) return {kind::chat, std::string(line.substr(1))};
    const auto space = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space));
    // "/send" followed only by blanks has an empty rest and falls through to unknown; "/help
    // extra" is still help.
    if (name == "/send" && !rest.empty()) return {kind::send, std::string(rest)};
    if (name == "/help") return {kind::help, {}};
    return {kind::unknown, std::string(line)};
}

}  // namespace qor
