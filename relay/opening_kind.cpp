/*
 * A full method prefix decides web. Bytes that are still a prefix of a method stay undecided, such
 * as "PO" or nothing yet; "PUT" goes to the multiplexer.
 */
#include "relay/opening_kind.h"

#include <array>

namespace relay {

opening_kind classify_opening(std::string_view start) {
    static constexpr std::array<std::string_view, 2> web_methods{"GET ", "POST "};
    bool could_be_web = false;
    for (const std::string_view method : web_methods) {
        if (start.size() >= method.size() && start.substr(0, method.size()) == method) {
            return opening_kind::web;
        }
        if (method.substr(0, start.size()) == start) could_be_web = true;
    }
    return could_be_web ? opening_kind::undecided : opening_kind::multiplexer;
}

}  // namespace relay
