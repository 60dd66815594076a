/*
 * Encodes and decodes the length-line framing. frame puts the payload's decimal size and a line
 * feed in front of it. take_packets walks a buffer line by line: it skips keep-alive lines, parses
 * each length with parse_length and hands every complete payload to the callback. It stops at the
 * first incomplete frame and returns how far it got, so the caller keeps the rest and calls again
 * when more bytes arrive.
 */
#include "rpt/packet_lines.h"

#include "core/format.h"
#include "core/location_error.h"

namespace mirn::packet_lines {
namespace {

constexpr std::string_view keep_alive_line = "OK";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t parse_length(std::string_view line, const char* function) {
    // The size is checked before any scanning, so a long run of digits costs nothing; only leading
    // blanks are skipped, and a trailing "\r" fails the digit check below.
    if (line.size() > max_length_line) {
        MIRN_THROW_LOCATION_BECAUSE(function,
                                    (mirn::format("length line of %1% bytes, above the limit of "
                                                  "%2%") % line.size() % max_length_line).str());
    }
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::string_view digits = line.substr(i);
    // "-5" would also fail the digit check; this gives it its own message.
    if (!digits.empty() && digits.front() == '-') {
        MIRN_THROW_LOCATION_BECAUSE(function, "negative packet length");
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        MIRN_THROW_LOCATION_BECAUSE(function, "packet length is not a decimal number");
    }
    std::size_t length = 0;
    for (const char digit : digits) {
        length = length * 10 + static_cast<std::size_t>(digit - '0');
        // Checked after each digit, so the running value stays below 200,000,010 and cannot wrap,
        // even with 32 digits; "20000001" throws at its last digit.
        if (length > max_packet_size) {
            MIRN_THROW_LOCATION_BECAUSE(function,
                                        (mirn::format("packet length above the limit of %1% "
                                                      "bytes") % max_packet_size).str());
        }
    }
    return length;
}

}  // namespace

std::string frame(std::string_view payload) {
    // "hello" gives "5\nhello"; an empty payload gives "0\n", which take_packets delivers as an
    // empty packet.
    std::string framed = std::to_string(payload.size());
    framed.reserve(framed.size() + 1 + payload.size());
    framed += '\n';
    framed.append(payload);
    return framed;
}

std::size_t take_packets(std::string_view input, const char* function,
                         const std::function<void(std::string_view)>& deliver) {
    std::size_t pos = 0;
    while (true) {
        const std::size_t line_end = input.find('\n', pos);
        if (line_end == std::string_view::npos) {
            // No line feed is left after pos, so the rest is the start of a length line; more than
            // max_length_line bytes of it can never become a valid line.
            if (input.size() - pos > max_length_line) {
                MIRN_THROW_LOCATION_BECAUSE(function,
                                            (mirn::format("no line feed within %1% bytes of a "
                                                          "length line") %
                                             max_length_line).str());
            }
            return pos;
        }
        const std::string_view line = input.substr(pos, line_end - pos);
        // Compared before parse_length, which would reject "OK" as not decimal.
        if (line == keep_alive_line) {
            pos = line_end + 1;
            continue;
        }
        const std::size_t length = parse_length(line, function);
        const std::size_t payload_start = line_end + 1;
        // Returns the start of the length line, not the payload, so the next call parses that line
        // again; for "5\nhel" it returns 0.
        if (input.size() - payload_start < length) return pos;
        // The view points into `input` and is valid only while the caller leaves those bytes
        // unchanged.
        deliver(input.substr(payload_start, length));
        pos = payload_start + length;
    }
}

}  // namespace mirn::packet_lines
