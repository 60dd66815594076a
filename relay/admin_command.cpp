/*
 * Parses one admin-port line into an admin_command by peeling blank-separated words off the front:
 * the verb, then the session, then for message and session the side and the rest of the line. The
 * helpers consume from a string_view in place, so each call advances the caller's cursor. A
 * malformed piece throws std::invalid_argument with the reason the operator sees.
 */
#include "relay/admin_command.h"

#include <stdexcept>

#include "rpt/form_encoding.h"

namespace relay {
namespace {

// The next word of `rest` (up to a blank), which is consumed with its blank.
std::string_view next_word(std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    // With no blank left, the whole remainder is the word and `rest` becomes empty. Two blanks in
    // a row yield an empty word, which the later checks reject.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

// The next "&"-separated piece of `rest`, which is consumed with its "&".
std::string_view next_pair(std::string_view& rest) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    return pair;
}

bool all_digits(std::string_view word, std::size_t max_size) {
    return !word.empty() && word.size() <= max_size &&
           word.find_first_not_of("0123456789") == word.npos;
}

int read_session_number(std::string_view word) {
    // The five-digit limit keeps stoi within int range. The upper bound is checked separately, so
    // "99999" passes here and fails on the next test.
    if (!all_digits(word, 5)) {
        throw std::invalid_argument("the session number is not a number 0 to 65535");
    }
    const int number = std::stoi(std::string(word));
    if (number > 65535) throw std::invalid_argument("the session number is above 65535");
    return number;
}

// A session number ("7247") or id ("7247:1") into `command`.
void read_session(std::string_view word, admin_command& command) {
    const std::size_t colon = word.find(':');
    command.session_number = read_session_number(word.substr(0, colon));
    if (colon == word.npos) return;
    // For "7247:1" the number is 7247, and the part after the colon must be 1 to 20 digits. The
    // whole id is kept so that the caller can check it still names a live session.
    if (!all_digits(word.substr(colon + 1), 20)) {
        throw std::invalid_argument("the session id is not two numbers joined by ':'");
    }
    command.session_id = std::string(word);
}

}  // namespace

admin_command parse_admin_command(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    const std::string_view verb = next_word(rest);
    admin_command command;
    if (verb == "end") {
        command.verb = admin_verb::end;
        read_session(next_word(rest), command);
        if (!rest.empty()) throw std::invalid_argument("end takes only the session");
        return command;
    }
    if (verb == "message") {
        command.verb = admin_verb::message;
    } else if (verb == "session") {
        command.verb = admin_verb::session_message;
    } else {
        throw std::invalid_argument(
            "unknown command; use: message <session> desk|client <text>, session <session> "
            "desk|client <key>=<value>&..., or end <session>");
    }
    read_session(next_word(rest), command);
    const std::string_view to = next_word(rest);
    if (to == "desk") {
        command.to = side::desk;
    } else if (to == "client") {
        command.to = side::client;
    } else {
        throw std::invalid_argument("the side is neither desk nor client");
    }
    if (rest.empty()) throw std::invalid_argument("the text is missing");
    if (command.verb == admin_verb::message) {
        // The text is everything after the side, inner blanks included.
        command.text = std::string(rest);
        return command;
    }
    // Each '&'-separated piece needs a nonempty key before its first '='; the value may be empty.
    // An empty piece throws, and a repeated key keeps its last value because the map entry is
    // assigned.
    for (std::string_view pairs = rest; !pairs.empty();) {
        const std::string_view pair = next_pair(pairs);
        const std::size_t equals = pair.find('=');
        if (equals == 0 || equals == pair.npos) {
            throw std::invalid_argument("a session message is key=value pairs joined by '&'");
        }
        command.pairs[mirn::form_decode(pair.substr(0, equals))] =
            mirn::form_decode(pair.substr(equals + 1));
    }
    return command;
}

}  // namespace relay
