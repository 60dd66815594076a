#pragma once
// The texts of the chat: a typed line cut to its limit, the markup of own
// lines, links for web addresses, the time-stamped display entry, the plain
// form of markup, and the encodings of chat bytes on the wire (a byte-order
// mark names UTF-8 or UTF-16; text without one is in the legacy code page).
// Pure: no clock, no channel.

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

// The most UTF-16 units a typed line keeps.
inline constexpr std::size_t max_typed_units = 512;
// The most bytes a line from the other side keeps: a peer cannot make one
// line take the memory of the chat.
inline constexpr std::size_t max_received_line_bytes = 64 * 1024;

inline constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// The first max_typed_units units of `typed` (UTF-8), never half a
// surrogate pair.
std::string cut_typed_line(std::string_view typed);

// Whether a line typed on the desk is a "proxylog" command for the server.
bool is_proxylog(std::string_view typed);

// A typed line as this side shows and sends it: the speaker's name in bold
// and colour, then the text as typed (markup typed takes effect).
std::string own_chat_line(bool is_client, std::string_view typed);

// `text` with every address that begins with "http://" (lower case) made a
// blue link, up to the next space or the end.
std::string with_links(std::string_view text);

// The view's entry of `line` shown at `time_text` ("HH:MM:SS").
std::string chat_entry(std::string_view time_text, std::string_view line);
// The local time of day as "HH:MM:SS" (24-hour clock).
std::string time_of_day_text();

// Markup without its tags; each "<br>" becomes a line feed.
std::string plain_text(std::string_view markup);

// Chat bytes as UTF-8 without a mark: FE FF is UTF-16 big-endian, FF FE
// little-endian, EF BB BF UTF-8; without a mark the legacy code page.
std::string decode_chat_bytes(std::string_view bytes);
// UTF-8 in the legacy code page, for a peer too old for UTF-8; characters it
// cannot hold become "?".
std::string legacy_chat_bytes(std::string_view utf8);

// Whether `version` is of a peer that needs the legacy code page (below
// "2.3" in byte order; a legacy peer sends no version).
bool peer_needs_legacy_text(std::string_view version);

}  // namespace qor
