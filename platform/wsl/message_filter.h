#pragma once
// Which messages a get_message or peek_message call asks for: one window (or
// all), and a range of message numbers (or all when both bounds are 0).

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

struct message_filter {
    hwnd window = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    bool matches(hwnd target, std::uint32_t message) const {
        if (window != 0 && target != window) return false;
        if (first == 0 && last == 0) return true;
        return message >= first && message <= last;
    }
};

}  // namespace wsl
