/*
 * Parses two requests that change settings and recognises the plugin compatibility texts. Each
 * reader returns nothing unless the request has its exact, case-sensitive prefix, so callers can
 * try them in turn. A parsed packet-size fix takes effect only when it is passed to
 * apply_packet_size_fix.
 */
#include "app/remote_commands.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/user_settings.h"
#include "rpt/socket_settings.h"

namespace qor {
namespace {

constexpr std::string_view adsl_fix_prefix = "adsl_fix ";
constexpr std::string_view open_at_end_prefix = "open_at_end ";
// The strongly limited level applies to limits up to this size.
constexpr std::int64_t strong_limit = 150;

// Like atoi, in 64 bits and saturating: leading blanks, a sign, digits.
std::int64_t leading_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    // The sign is consumed even when no digits follow it, so "-" and "+x" both read as 0.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::int64_t value = 0;
    // Any number this large means "no useful limit": reading stops growing there.
    constexpr std::int64_t saturated = 1'000'000'000'000'000;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Once value reaches the bound, later digits are skipped, so value*10 stays well inside 64
        // bits; a twenty-digit limit still ends up clamped to 65536.
        if (value < saturated) value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<packet_size_fix> read_adsl_fix(std::string_view request) {
    if (!request.starts_with(adsl_fix_prefix)) return std::nullopt;
    const std::int64_t asked = leading_number(request.substr(adsl_fix_prefix.size()));
    packet_size_fix fix;
    // A zero, negative or non-numeric limit gives the default fix: unlimited writes, the system's
    // send buffer, no-delay off and level 0.
    if (asked <= 0) return fix;
    const std::int64_t limit = std::clamp(asked, min_packet_limit, max_packet_limit);
    fix.max_write = static_cast<int>(limit);
    // Worked examples: "adsl_fix 120" gives max_write 120, send_buffer 80 and level 2. "adsl_fix
    // 50" is clamped to 100, giving send_buffer 66 and level 2. "adsl_fix 1500" gives send_buffer
    // 1000 and level 1.
    fix.send_buffer = static_cast<int>(2 * limit / 3);
    fix.no_delay = true;
    fix.level = limit <= strong_limit ? 2 : 1;
    return fix;
}

void apply_packet_size_fix(const packet_size_fix& fix) {
    namespace settings = mirn::socket_settings;
    settings::set_max_write_size(fix.max_write);
    settings::set_send_buffer_size(fix.send_buffer);
    settings::set_no_delay(fix.no_delay);
    // The setters above cover sockets made later; these two calls push the send buffer and
    // no-delay onto the sockets that are already open.
    settings::apply_to_all(&settings::apply_send_buffer_size);
    settings::apply_to_all(&settings::apply_no_delay);
    write_mtu_fix(std::to_string(fix.level));
}

std::optional<std::string> read_open_at_end(std::string_view request) {
    if (!request.starts_with(open_at_end_prefix)) return std::nullopt;
    const std::string_view url = request.substr(open_at_end_prefix.size());
    if (starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://")) {
        return std::string(url);
    }
    // An empty string, rather than nullopt, tells the caller that the request was recognised but
    // its address refused.
    return std::string();
}

bool is_plugin_compatibility_command(std::string_view request) {
    static constexpr std::string_view whole[] = {
        "req_disable_whiteboard", "req_control", "req_enable_whiteboard", "show_desktop",
        "display_desktop", "desk_connection_closed_1", "desk_connection_closed_0",
        "remote_control_enable", "remote_control_disable", "remote_stream_pause",
        "remote_stream_play", "local_user_active", "local_user_pasive", "module_whiteboard",
        "module_whiteboard_new", "module_whiteboard_new_2"};
    static constexpr std::string_view prefixes[] = {"view_colors ", "WhiteboardTimeout=",
                                                    "disable_background_streaming ", "fwd_cmd "};
    // Whole texts must match exactly, and the prefixes need only begin the request; both tests are
    // case-sensitive.
    return std::find(std::begin(whole), std::end(whole), request) != std::end(whole) ||
           std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](std::string_view prefix) { return request.starts_with(prefix); });
}

}  // namespace qor
