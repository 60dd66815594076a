/*
 * Puts the remembered successful method in front of the built list, then sorts the whole list by
 * priority. The remembered method gets priority 9999, while built priorities start at 1000 and
 * only fall, so after the stable sort it stays first. A remembered form that does not unpack
 * leaves the built list as it was.
 */
#include "transports/method_order.h"

#include <algorithm>
#include <optional>

#include "core/exception.h"
#include "core/format.h"
#include "transports/auto_transport_log.h"

namespace mirn {
namespace {

// The remembered method, or nothing when `packed` is not a packed method.
std::optional<connect_method> remembered_method(const std::string& packed) {
    try {
        connect_method method = connect_method::unpack(packed);
        method.priority = last_success_priority;
        return method;
    } catch (const exception& e) {
        log(auto_transport_log,
            (format("ignoring the last successful connection attempt, it cannot be read: %1%") %
             e.description())
                .str());
        return std::nullopt;
    }
}

}  // namespace

std::vector<connect_method> order_methods(std::vector<connect_method> built,
                                          const std::string& last_success) {
    std::vector<connect_method> methods;
    if (!last_success.empty()) {
        log(auto_transport_log, "Moving last successful connection attempt to the top");
        if (std::optional<connect_method> first = remembered_method(last_success)) {
            methods.push_back(std::move(*first));
            // Methods are compared in packed form. A built method is dropped only when it packs to
            // exactly the remembered text.
            std::erase_if(built, [&](const connect_method& m) { return m.pack() == last_success; });
        }
    }
    methods.insert(methods.end(), std::make_move_iterator(built.begin()),
                   std::make_move_iterator(built.end()));
    std::stable_sort(
        methods.begin(), methods.end(),
        [](const connect_method& a, const connect_method& b) { return a.priority > b.priority; });
    return methods;
}

}  // namespace mirn
