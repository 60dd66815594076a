/*
 * Rewrites a server destination by one of two rules. When the destination is a dotted quad and the
 * name is not, the destination stays the address or, for a "geo*." name, becomes a per-address
 * name under the name's domain. Otherwise each "*" in the destination is filled with random
 * lowercase letters. The server-header variant takes the name from the response's "Server" header.
 */
#include "transports/destination_naming.h"

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "core/random.h"
#include "core/text.h"
#include "transports/auto_transport_log.h"
#include "transports/ip_endpoint.h"

namespace mirn {
namespace {

constexpr std::string_view balancer_prefix = "geo*.";
constexpr int random_letters = 7;

bool is_dotted_quad(const std::string& text) { return parse_dotted_quad(text).has_value(); }

std::string random_word() {
    std::string word;
    // random15() % 26 picks one of the 26 lowercase letters for each of the seven positions.
    for (int i = 0; i < random_letters; ++i) word += static_cast<char>('a' + random15() % 26);
    return word;
}

// Each "*" gets its own separately drawn word, so "a*.b*" holds two independent draws.
std::string with_random_words(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '*') {
            result += random_word();
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

bool name_destination(std::string& destination, const std::string& name,
                      const std::string& current) {
    // Both tests are needed: a dotted-quad name, or a current value that is not an address, falls
    // through to the wildcard filling below.
    if (!is_dotted_quad(name) && is_dotted_quad(current)) {
        if (name.starts_with(balancer_prefix)) {
            std::string dashed = current;
            std::replace(dashed.begin(), dashed.end(), '.', '-');
            // The name's domain keeps its leading ".": "geo*.example.net" -> ".example.net".
            const std::string domain = name.substr(balancer_prefix.size() - 1);
            destination = "qorglint-" + dashed + ".randip" + domain;
            log(auto_transport_log,
                (format("destination address was set to [%1%] (DNS load balancer mode)") %
                 destination)
                    .str());
        } else {
            // A host name that does not start with "geo*." leaves the address in place; only the
            // log and the true result mark this case.
            destination = current;
            log(auto_transport_log,
                (format("destination address was set to [%1%]") % destination).str());
        }
        return true;
    }
    const std::string result = with_random_words(current);
    // A current value with no "*" comes back unchanged, and false tells the caller that nothing
    // was renamed.
    if (result == current) return false;
    destination = result;
    return true;
}

bool name_destination_from_server_header(std::string& destination, const std::string& current,
                                         const http_resp& response) {
    // Splitting on blanks and tabs, "Server: srv host.example" yields "host.example" as the name;
    // a one-word header gives false.
    const std::vector<std::string> words = xstd::split(" \t", response.header("Server"));
    if (words.size() < 2) return false;
    return name_destination(destination, words[1], current);
}

}  // namespace mirn
