#pragma once
// Optional arguments at the end of a command packet: a failed pop leaves
// the packet as it was and gives the fallback (or nothing).

#include <optional>

#include "core/packet.h"

namespace qor {

template <class T>
T pop_or(mirn::packet& args, T fallback) {
    try {
        return mirn::pop<T>(args);
    } catch (const mirn::exception&) {
        return fallback;
    }
}

template <class T>
std::optional<T> pop_optional(mirn::packet& args) {
    try {
        return mirn::pop<T>(args);
    } catch (const mirn::exception&) {
        return std::nullopt;
    }
}

}  // namespace qor
