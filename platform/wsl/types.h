#pragma once
// The basic types of the window-system layer: window handles, message
// parameters, the queued message record and the window procedure.

#include <cstdint>
#include <functional>

namespace wsl {

// A window handle: a 32-bit id from the window table, never a pointer, so it
// can travel in packets and to plugins as an int. 0 is no window.
using hwnd = std::uint32_t;
// The id of an operating-system thread (gettid), as the message calls take it.
using thread_id = std::uint32_t;

// Message parameters are pointer-sized, as on the platform the Parts describe:
// a same-process sender may pass a pointer in them for the length of a send.
using wparam = std::uintptr_t;
using lparam = std::intptr_t;
using lresult = std::intptr_t;

// A message as the queue hands it out.
struct msg {
    hwnd window = 0;  // 0 for a thread message
    std::uint32_t message = 0;
    wparam w = 0;
    lparam l = 0;
    std::uint32_t time = 0;  // tick count when it was posted or generated
    int pt_x = 0;            // the cursor's screen position then
    int pt_y = 0;
};

using window_proc = std::function<lresult(hwnd, std::uint32_t, wparam, lparam)>;

constexpr std::uint16_t low_word(std::uintptr_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}
constexpr std::uint16_t high_word(std::uintptr_t value) {
    return static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
}
constexpr wparam make_wparam(std::uint16_t low, std::uint16_t high) {
    return static_cast<wparam>(low) | (static_cast<wparam>(high) << 16);
}

}  // namespace wsl
