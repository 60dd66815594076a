/*
 * Sorts one parsed HTTP request head into a web_target for the relay. read_tunnel_request first
 * refuses framing it does not handle (any Transfer-Encoding, a Content-Length that is not a
 * number), then reduces the target to origin form, splits the path from the query at the first
 * '?', and matches path and method. Only a GET or POST on the tunnel path goes on to parse the id
 * and port query values. A failure returns bad_request with a reason; anything unmatched falls
 * through as the struct's default not_found.
 */
#include "relay/tunnel_request.h"

#include <charconv>
#include <string_view>

namespace relay {
namespace {

constexpr std::string_view tunnel_path = "/cgi-bin/qor.cgi";
constexpr std::string_view ok_path = "/cgi-bin/ok.cgi";

// The origin-form part of `uri`: an absolute URI loses its scheme and
// authority. Empty when `uri` is neither form.
std::string_view origin_form(std::string_view uri) {
    // Origin form comes back unchanged, query included.
    if (!uri.empty() && uri.front() == '/') return uri;
    constexpr std::string_view scheme = "http://";
    if (uri.size() < scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return {};
    }
    const std::size_t path = uri.find('/', scheme.size());
    return path == std::string_view::npos ? std::string_view("/") : uri.substr(path);
}

bool read_number(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: "12x" parses 12 but leaves end short, and a value above 2^64-1 sets
    // result_out_of_range; both fail.
    return error == std::errc() && end == text.data() + text.size();
}

// The value of `name` in the query `query` ("a=1&b=2"); false when absent.
bool query_value(std::string_view query, std::string_view name, std::string_view& value) {
    while (!query.empty()) {
        // The first pair whose name matches wins, so "a=1&id=7&id=9" gives "7"; a pair with no '='
        // never matches, and values are taken raw, without percent-decoding.
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            value = pair.substr(equals + 1);
            return true;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return false;
}

tunnel_request bad(std::string why) {
    tunnel_request request;
    request.target = web_target::bad_request;
    request.why = std::move(why);
    return request;
}

}  // namespace

tunnel_request read_tunnel_request(const xstd::http& head) {
    tunnel_request request;
    // Any Transfer-Encoding is refused whatever its value, so body_size always comes from
    // Content-Length alone.
    if (!head.get("Transfer-Encoding").empty()) return bad("a Transfer-Encoding is not accepted");
    const std::string length = head.get("Content-Length");
    // An absent Content-Length leaves body_size at 0.
    if (!length.empty() && !read_number(length, request.body_size)) {
        return bad("the Content-Length is not a number");
    }
    const std::string_view target = origin_form(head.uri());
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const bool is_get = head.method() == "GET";
    const bool is_post = head.method() == "POST";
    // Only GET reaches ok; a POST to that path falls through to not_found.
    if (path == ok_path && is_get) {
        request.target = web_target::ok;
        return request;
    }
    // Wrong path, or a method other than GET or POST on the tunnel path, returns the default
    // not_found.
    if (path != tunnel_path || !(is_get || is_post)) return request;  // not found

    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    std::string_view id;
    std::string_view port;
    std::uint64_t port_number = 0;
    if (!query_value(query, "id", id) || !read_number(id, request.tunnel_id)) {
        return bad("the tunnel id is missing or not a number");
    }
    // The port is only checked to lie in 1..65535; it is not kept in the request.
    if (!query_value(query, "port", port) || !read_number(port, port_number) ||
        port_number == 0 || port_number > 65535) {
        return bad("the tunnel port is missing or not a port number");
    }
    // "Content-Length: 0" on a GET is allowed; any larger length is refused.
    if (is_get && request.body_size != 0) return bad("a tunnel GET carries a body");
    request.target = is_get ? web_target::tunnel_get : web_target::tunnel_post;
    return request;
}

}  // namespace relay
