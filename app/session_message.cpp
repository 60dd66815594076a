/*
 * Turns one queued request into a session_message. The request must hold exactly one string map
 * with nothing after it, or no message is returned. The map's keys are tried in a fixed order, and
 * the first match sets the kind: both the id and the key give identity, then a dialog for the
 * client, then the end dialog, and last a notice built from "message" and "disconnect". A map that
 * matches none of these comes back as kind nothing rather than as no message, so the caller can
 * tell an unused map from a foreign packet.
 */
#include "app/session_message.h"

#include <cstdlib>

#include "app/session_texts.h"
#include "core/exception.h"
#include "core/packet.h"
#include "core/string_map_packet.h"

namespace qor {
namespace {

// The label put before a server notice in the chat when the map has no "cp_label"; the notice text
// follows it directly.
constexpr const char* server_chat_label =
    "<font color=e0137c><b>Conference Proxy:</b><font color=000000> ";

// Line ends of a server's text as markup line breaks.
std::string replace_line_ends(std::string text) {
    // Pairs are replaced first, so "\r\n" becomes one break rather than a stray "\r" before a
    // break. Searching on from `at` is enough because "<br>" holds neither character. Example:
    // "a\r\nb\nc" gives "a<br>b<br>c", and a lone "\r" stays as it is.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "<br>");
    }
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, "<br>");
    }
    return text;
}

}  // namespace

std::optional<session_message> read_session_message(const std::string& request) {
    mirn::packet packet = request;
    mirn::string_map map;
    try {
        map = mirn::pop<mirn::string_map>(packet);
    } catch (const mirn::exception&) {
        return std::nullopt;
    }
    // Bytes after the map make the request something else, so it is not read as a session message.
    if (!packet.empty()) return std::nullopt;
    const auto value_of = [&map](const char* key) -> const std::string* {
        const auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    };

    session_message m;
    const std::string* id = value_of("m_sid_string");
    const std::string* key = value_of("m_key_string");
    // Identity needs both keys; a map with only one of them falls through to the later kinds.
    if (id != nullptr && key != nullptr) {
        m.what = session_message::kind::identity;
        m.id = *id;
        m.key = *key;
        return m;
    }
    if (value_of("desk_dialog") != nullptr || value_of("client_dialog") != nullptr) {
        m.what = session_message::kind::client_dialog;
        // When the map names both dialogs, it counts as one for the client.
        m.for_client = value_of("client_dialog") != nullptr;
        return m;
    }
    if (const std::string* dialog = value_of("dialog")) {
        m.what = session_message::kind::end_dialog;
        m.dialog = *dialog;
        return m;
    }
    const std::string* message = value_of("message");
    const std::string* disconnect = value_of("disconnect");
    // No notice keys: the message keeps kind nothing and every other field stays at its default.
    if (message == nullptr && disconnect == nullptr) return m;

    m.what = session_message::kind::notice;
    std::string text = message != nullptr ? *message : language_text("WILL_DISCONECT");
    if (disconnect != nullptr) {
        // Example: message "Maintenance" with disconnect "30" gives "Maintenance 30s.". Any value
        // that atoi reads as 0, such as "0" or text that is not a number, replaces the whole text
        // and ends the session.
        text += " " + *disconnect + "s.";
        if (std::atoi(disconnect->c_str()) == 0) {
            text = language_text("CONNECTION_WAS_CLOSED");
            m.ends_session = true;
        }
    }
    m.text = replace_line_ends(text);
    // A "disconnect" key alone is enough to give the notice both a chat line and a message box.
    if (value_of("chat") != nullptr || disconnect != nullptr) {
        const std::string* label = value_of("cp_label");
        m.chat_line = (label != nullptr ? *label : std::string(server_chat_label)) + m.text;
    }
    m.message_box = value_of("msgbox") != nullptr || disconnect != nullptr;
    return m;
}

}  // namespace qor
