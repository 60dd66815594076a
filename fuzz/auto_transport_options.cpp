// Feeds arbitrary bytes to transport selection's parsers. The first byte
// holds option flags; the rest is cut at 0xFE bytes into the `connect`,
// `additional` and `http_proxy` texts for the method-list builder, whose
// resolver answers from a hash of the name and never touches the network.
// The same bytes are also unpacked as a packed method and used as the
// remembered last success. Checks: a malformed `connect` throws only
// get_procid_e; every built method has a known name, a priority of at most
// 1000 and a packed form that unpacks to it; a packed form throws only
// packet errors, and what it gives packs and unpacks to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/packet_errors.h"
#include "fuzz_check.h"
#include "transports/connect_target.h"
#include "transports/method_description.h"
#include "transports/method_list.h"
#include "transports/method_order.h"

namespace {

using qor_fuzz::check;

// Names of even hash resolve, to an address made from the hash.
std::uint32_t hashing_resolver(const std::string& host) {
    std::uint32_t hash = 2166136261u;
    for (const char c : host) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return (hash & 1) ? 0 : hash | 0x01000000u;
}

bool known_name(const std::string& name) {
    static const std::vector<std::string> names{"direct",       "https-direct",  "rudp",
                                                "wininet-http", "wininet-https", "httpt-direct",
                                                "httpt-proxy",  "https",         "httpt-https"};
    for (const std::string& n : names) {
        if (n == name) return true;
    }
    return false;
}

void check_round_trip(connect_method method) {
    method.priority = 0;
    check(connect_method::unpack(method.pack()) == method);
}

transport_options options_of(std::uint8_t flags, std::string_view texts) {
    transport_options options;
    const char* const keys[] = {"connect", "additional", "http_proxy"};
    std::size_t key = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= texts.size() && key < 3; ++at) {
        if (at == texts.size() || static_cast<unsigned char>(texts[at]) == 0xFE) {
            options[keys[key++]] = std::string(texts.substr(start, at - start));
            start = at + 1;
        }
    }
    const char* const flag_keys[] = {"https", "http", "nodirect", "rudp"};
    for (int bit = 0; bit < 4; ++bit) {
        if (flags & (1u << bit)) options[flag_keys[bit]] = "";
    }
    if (flags & 0x10) options["udp_port"] = "7615";
    if (flags & 0x20) options["httpt_port"] = "8080";
    if (flags & 0x40) options["original"] = "geo*.example.net";
    return options;
}

void fuzz_builder(std::uint8_t flags, std::string_view texts) {
    std::vector<connect_method> methods;
    try {
        methods = mirn::build_method_list(options_of(flags, texts), &hashing_resolver);
    } catch (const get_procid_e&) {
        return;
    }
    for (const connect_method& method : methods) {
        check(known_name(method.name));
        check(method.priority <= 1000);
        check_round_trip(method);
    }
    const std::vector<connect_method> ordered = mirn::order_methods(methods, std::string(texts));
    check(ordered.size() <= methods.size() + 1);
}

void fuzz_packed(const std::string& packed) {
    connect_method method;
    try {
        method = connect_method::unpack(packed);
    } catch (const mirn::packet_parse_e&) {
        return;
    } catch (const mirn::packet_number_too_big_e&) {
        return;
    }
    check_round_trip(method);
    mirn::describe_method(method);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view texts(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz_builder(data[0], texts);
    fuzz_packed(std::string(texts));
    return 0;
}
