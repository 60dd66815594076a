/*
 * Parses Proxy-Authenticate challenges into scheme and parameter maps, and builds
 * Proxy-Authorization values for Basic and Digest. get_http_auth splits each header at its first
 * blank into a lowercased scheme and a parameter list read by parse_parameters. set_digest_auth
 * checks digest_supported, hashes the challenge's realm and nonce with the request's method and
 * URI, and writes all fields as one header. Errors go through fail as xstd::exception carrying a
 * message, key and function name.
 */
#include "transports/http_auth.h"

#include <algorithm>
#include <vector>

#include "core/base64.h"
#include "core/exception.h"
#include "core/md5.h"
#include "core/text.h"

namespace xnet {
namespace {

constexpr const char* proxy_authenticate = "Proxy-Authenticate";
constexpr const char* proxy_authorization = "Proxy-Authorization";

std::string lower(std::string text) {
    // Only ASCII A to Z is folded, so the result does not depend on the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

[[noreturn]] void fail(const char* message, const char* key, const char* function) {
    throw xstd::exception{message, key, function, __FILE__, __LINE__};
}

// Every parse failure names xnet::get_http_auth, the public function through which parsing is
// reached.
[[noreturn]] void parse_error() { fail("Parse error", "/xnet/http_auth/parse", "xnet::get_http_auth"); }

// Reads "name=value, name="value", ..." into `parameters`.
void parse_parameters(std::string_view rest, challenge& parameters) {
    while (!rest.empty()) {
        // A parameter without "=" makes the whole header a parse error.
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) parse_error();
        // Names are lowercased so that "Realm" is found as "realm"; values keep their case.
        const std::string name = lower(std::string(rest.substr(0, equals)));
        rest.remove_prefix(equals + 1);
        // A trailing "name=" stores an empty value and ends the list.
        if (rest.empty()) {
            parameters[name] = "";
            return;
        }
        std::string value;
        if (rest.front() == '"') {
            // A quoted value runs to the next double quote with no escape handling, and only a
            // comma or the end may follow it.
            const std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) parse_error();
            value = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
            if (!rest.empty() && rest.front() != ',') parse_error();
        } else {
            // An unquoted value runs to the next comma or the end, so "stale=false, qop=auth"
            // gives "false" for stale.
            const std::size_t comma = rest.find(',');
            value = std::string(rest.substr(0, comma));
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
        }
        parameters[name] = value;
        // One comma and at most one blank are skipped between parameters; a second blank becomes
        // part of the next name.
        if (!rest.empty()) rest.remove_prefix(1);  // the comma
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
}

std::string hex_md5(const std::string& text) { return xstd::to_hex(xstd::md5_digest(text)); }

// qop="auth, auth-int" gives {"auth", "auth-int"}: items are split at commas, lowercased and
// trimmed, and empty items are dropped.
std::vector<std::string> qop_values(const challenge& digest) {
    std::vector<std::string> values;
    const auto qop = digest.find("qop");
    if (qop == digest.end()) return values;
    std::string_view rest = qop->second;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string item = lower(std::string(rest.substr(0, comma)));
        item.erase(0, item.find_first_not_of(" \t"));
        // For an all-blank item the first erase empties it, so find_last_not_of returns npos, npos
        // + 1 wraps to 0, and nothing more is erased.
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) values.push_back(item);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return values;
}

std::string value_of(const challenge& parameters, const std::string& name) {
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

}  // namespace

challenge_table get_http_auth(const xstd::http& response) {
    challenge_table table;
    // Each Proxy-Authenticate header adds its scheme; two headers with the same scheme share one
    // parameter map, and later values overwrite earlier ones.
    const auto [first, last] = response.headers().equal_range(proxy_authenticate);
    for (auto header = first; header != last; ++header) {
        const std::string& value = header->second;
        // A header without a blank, such as "NTLM", gives a scheme with no parameters.
        const std::size_t blank = value.find(' ');
        challenge& parameters = table[lower(value.substr(0, blank))];
        if (blank != std::string::npos) parse_parameters(std::string_view(value).substr(blank + 1), parameters);
    }
    return table;
}

bool digest_supported(const challenge& digest) {
    const std::string algorithm = lower(value_of(digest, "algorithm"));
    // A challenge without an algorithm parameter counts as plain MD5.
    if (!algorithm.empty() && algorithm != "md5" && algorithm != "md5-sess") return false;
    const std::vector<std::string> qops = qop_values(digest);
    // Without qop the answer carries no client nonce, which MD5-sess needs, so only plain MD5 is
    // accepted then.
    if (qops.empty()) return algorithm != "md5-sess";
    return std::find(qops.begin(), qops.end(), "auth") != qops.end();
}

void set_basic_auth(xstd::http& request, const std::string& user, const std::string& password) {
    // Basic joins user and password with ":", so a colon in the user would make the pair
    // impossible to split.
    if (user.find(':') != std::string::npos) {
        fail("Username cannot contain ':'", "/xnet/set_basic_auth", "xnet::set_basic_auth");
    }
    request.remove(proxy_authorization);
    request.add(proxy_authorization, "Basic " + xstd::encode_base64(user + ":" + password));
}

void set_digest_auth(xstd::http& request, const challenge& digest, const std::string& user,
                     const std::string& password, const std::string& cnonce) {
    // The user is written inside double quotes below, so a quote in it would end the field early.
    if (user.find('"') != std::string::npos) {
        fail("Username cannot contain double quote", "/xnet/set_digest_auth", "xnet::set_digest_auth");
    }
    if (!digest_supported(digest)) {
        fail("Cannot perform digest authorization", "/xnet/set_digest_auth", "xnet::set_digest_auth");
    }
    const std::string realm = value_of(digest, "realm");
    const std::string nonce = value_of(digest, "nonce");
    const bool sess = lower(value_of(digest, "algorithm")) == "md5-sess";
    const bool with_qop = !qop_values(digest).empty();
    // The nonce count is fixed at 1, so each answer is computed as the first use of its nonce.
    const std::string nc = "00000001";
    std::string ha1 = hex_md5(user + ":" + realm + ":" + password);
    // For MD5-sess, HA1 is hashed again with the nonce and the client nonce.
    if (sess) ha1 = hex_md5(ha1 + ":" + nonce + ":" + cnonce);
    // HA2 is taken from the request's method and URI as they stand, so both must be set before
    // this call.
    const std::string ha2 = hex_md5(request.method() + ":" + request.uri());
    // With qop the hash also covers nc, cnonce and "auth"; without it, only HA1, the nonce and
    // HA2.
    const std::string response =
        with_qop ? hex_md5(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                 : hex_md5(ha1 + ":" + nonce + ":" + ha2);

    std::vector<std::string> items{"username=\"" + user + "\"", "realm=\"" + realm + "\""};
    if (with_qop) items.push_back("qop=\"auth\"");
    // After digest_supported, the algorithm can only be MD5 or MD5-sess, and it is echoed as one
    // of the two.
    items.push_back(std::string("algorithm=\"MD5") + (sess ? "-sess\"" : "\""));
    items.push_back("uri=\"" + request.uri() + "\"");
    items.push_back("nonce=\"" + nonce + "\"");
    if (with_qop) {
        items.push_back("nc=" + nc);
        items.push_back("cnonce=\"" + cnonce + "\"");
    }
    items.push_back("response=\"" + response + "\"");
    // opaque is echoed whenever the challenge had one, even when it is empty; charset is written
    // unquoted.
    if (digest.count("opaque")) items.push_back("opaque=\"" + value_of(digest, "opaque") + "\"");
    if (digest.count("charset")) items.push_back("charset=" + value_of(digest, "charset"));
    std::string value = "Digest ";
    for (std::size_t i = 0; i < items.size(); ++i) value += (i ? ", " : "") + items[i];
    // Removing the header first keeps a single Proxy-Authorization header when a request is
    // answered again.
    request.remove(proxy_authorization);
    request.add(proxy_authorization, value);
}

}  // namespace xnet
