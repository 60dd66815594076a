/*
 * Parses one whole response head in a single pass. complete tells a reader when enough bytes have
 * arrived; the constructor then splits the text into status line, header block and rest, and reads
 * the version through get_ver and the headers through parse_header. Header names are normalised
 * both when stored and when looked up, so header finds a name in any letter case.
 */
#include "rpt/http_response_head.h"

#include <algorithm>

#include "core/text.h"
#include "rpt/http_text.h"

namespace mirn {
namespace {

constexpr const char* constructor_name = "mirn::http_resp::http_resp";
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view head_end = "\r\n\r\n";

// Every piece between "-" with its first letter upper case and the rest lower case.
std::string normalise_name(std::string_view name) {
    // "CONTENT-length" becomes "Content-Length".
    std::string result(name);
    bool piece_start = true;
    for (char& c : result) {
        c = piece_start ? http_text::ascii_upper(c) : http_text::ascii_lower(c);
        piece_start = c == '-';
    }
    return result;
}

}  // namespace

bool http_resp::complete(std::string_view input) {
    // Only the first max_head_size bytes are searched; with 64 KiB, 70000 bytes whose head end
    // starts at byte 66000 throw instead of returning true.
    const std::size_t searched = std::min(input.size(), http_text::max_head_size);
    if (input.substr(0, searched).find(head_end) != std::string_view::npos) return true;
    if (input.size() >= http_text::max_head_size) {
        MIRN_THROW_NAMED(http_invalid_e, "mirn::http_resp::complete");
    }
    return false;
}

http_resp::http_resp(std::string_view text) {
    // The status line runs to the first line end; the header lines follow up
    // to the empty line, or to the end of a text without one.
    const std::size_t status_end = text.find(line_end);
    std::size_t head_size = text.size();
    std::string_view header_lines;
    if (status_end != std::string_view::npos) {
        const std::size_t first = status_end + line_end.size();
        // Searching from status_end lets the status line's own line end start the head end, so
        // "HTTP/1.0 200 OK\r\n\r\n" gives an empty header block.
        const std::size_t end = text.find(head_end, status_end);
        const std::size_t block_end =
            end == std::string_view::npos ? text.size() : end + line_end.size();
        header_lines = text.substr(first, block_end - first);
        if (end != std::string_view::npos) {
            head_size = end + head_end.size();
            // rest_ stays empty when no empty line ends the head.
            rest_ = text.substr(head_size);
        }
    }
    // Without an empty line, the whole text counts as head.
    if (head_size > http_text::max_head_size) MIRN_THROW_NAMED(http_invalid_e, constructor_name);

    const auto words = xstd::split(http_text::blanks, text.substr(0, status_end));
    if (words.size() < 2) MIRN_THROW_NAMED(http_invalid_e, constructor_name);
    get_ver(words[0]);
    int status = 0;
    if (!http_text::parse_decimal(words[1], status)) {
        MIRN_THROW_NAMED(http_invalid_e, constructor_name);
    }
    // 404 gives class 4 and detail 4; 200 gives 2 and 0.
    status_class_ = status / 100;
    status_detail_ = status % 100;
    reason_ = xstd::join(std::vector<std::string>(words.begin() + 2, words.end()), " ");
    parse_header(header_lines);
}

void http_resp::get_ver(std::string_view word) {
    constexpr std::string_view prefix = "HTTP/";
    if (word.substr(0, prefix.size()) != prefix) {
        MIRN_THROW_NAMED(http_invalid_e, "mirn::http_resp::get_ver");
    }
    const std::string_view version = word.substr(prefix.size());
    const std::size_t dot = version.find('.');
    // "HTTP/1.0" gives 1 and 0; "HTTP/1" and "HTTP/1.x" throw.
    if (dot == std::string_view::npos ||
        !http_text::parse_decimal(version.substr(0, dot), major_) ||
        !http_text::parse_decimal(version.substr(dot + 1), minor_)) {
        MIRN_THROW_NAMED(http_invalid_e, "mirn::http_resp::get_ver");
    }
}

void http_resp::parse_header(std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find(line_end);
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view()
                                              : lines.substr(end + line_end.size());
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            MIRN_THROW_NAMED(http_invalid_e, "mirn::http_resp::parse_header");
        }
        // Names and values are trimmed, and a repeated name overwrites the earlier value.
        headers_[normalise_name(xstd::trim(http_text::white_space, line.substr(0, colon)))] =
            xstd::trim(http_text::white_space, line.substr(colon + 1));
    }
}

std::string http_resp::header(std::string_view name) const {
    // Normalising the query lets "content-length" find the stored "Content-Length".
    const auto it = headers_.find(normalise_name(name));
    return it != headers_.end() ? it->second : std::string();
}

}  // namespace mirn
