/*
 * Keeps a range and position for each progress window, answers its PBM_ messages and paints the
 * bar. handle finds the window's progress_state in a shared control_state table and changes it
 * through set_range and move_to, which clamp the position and invalidate the window. paint reads
 * the same state back to draw it. progress_fill_width turns range and position into a pixel width,
 * rounded down to whole block pitches when blocks are drawn. register_progress_class puts handle,
 * paint and a cleanup lambda into one registered class.
 */
#include "ui/widgets/progress_bar.h"

#include <algorithm>

#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window_data.h"
#include "ui/widgets/control_class.h"
#include "ui/widgets/control_state.h"

namespace qor::ui {
namespace {

// Pixels left empty between blocks. The block pitch is block + block_gap, both when the fill is
// measured and when it is drawn.
constexpr int block_gap = 2;

// A new window starts with the range 0..100 and position 0.
struct progress_state {
    int bottom = 0;
    int top = 100;
    int position = 0;
};

// Built on the heap on first use and reached only through this function.
control_state<progress_state>& states() {
    static auto* instance = new control_state<progress_state>;
    return *instance;
}

// Packs the range the way PBM_SETRANGE answers it: top in the high 16 bits, bottom in the low,
// each cut to 16 bits. For example, 0..100 gives 0x00640000.
wsl::lresult packed_range(const progress_state& state) {
    return static_cast<wsl::lresult>((static_cast<std::uint32_t>(state.top & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(state.bottom & 0xFFFF));
}

// Sets the position, kept inside the range, and answers the previous one.
wsl::lresult move_to(wsl::hwnd window, progress_state& state, int position) {
    const int previous = state.position;
    // Clamped between the smaller and the larger end, so a reversed range (bottom > top) still
    // bounds it. For example, range 0..100 and position 150 give 100.
    state.position = std::clamp(position, std::min(state.bottom, state.top),
                                std::max(state.bottom, state.top));
    if (state.position != previous) wsl::invalidate_rect(window, nullptr, false);
    return previous;
}

wsl::lresult set_range(wsl::hwnd window, progress_state& state, int bottom, int top) {
    // Answers the range from before the change, packed into 16-bit words even for PBM_SETRANGE32.
    const wsl::lresult previous = packed_range(state);
    state.bottom = bottom;
    state.top = top;
    // Pulls the old position into the new range. For example, position 80 with a new range of
    // 0..50 becomes 50.
    move_to(window, state, state.position);
    // Invalidates again because move_to repaints only when the position moves, while the filled
    // share changes with the range.
    wsl::invalidate_rect(window, nullptr, false);
    return previous;
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                   wsl::lparam l) {
    progress_state& state = states().of(window);
    switch (message) {
    case PBM_SETRANGE:
        // PBM_SETRANGE carries both ends in lParam as signed 16-bit words, the low word the bottom
        // and the high word the top. wParam is not read.
        return set_range(window, state, static_cast<std::int16_t>(wsl::low_word(static_cast<wsl::wparam>(l))),
                         static_cast<std::int16_t>(wsl::high_word(static_cast<wsl::wparam>(l))));
    case PBM_SETRANGE32:
        return set_range(window, state, static_cast<int>(w), static_cast<int>(l));
    case PBM_SETPOS:
        return move_to(window, state, static_cast<int>(w));
    case PBM_DELTAPOS:
        // Adds wParam to the current position, so a negative delta moves back. The result is
        // clamped like PBM_SETPOS.
        return move_to(window, state, state.position + static_cast<int>(w));
    case PBM_GETPOS:
        return state.position;
    case PBM_GETRANGE:
        // Nonzero wParam asks for the bottom, zero for the top.
        return w != 0 ? state.bottom : state.top;
    default:
        return std::nullopt;
    }
}

void paint(wsl::hwnd window, wsl::dc& context) {
    wsl::rect area;
    wsl::get_client_rect(window, area);
    // Fills the client with the window colour and frames it in the shadow colour, then draws the
    // fill 2 pixels inside that frame.
    context.fill_rect(area, wsl::get_sys_color(wsl::COLOR_WINDOW));
    context.frame_rect(area, wsl::get_sys_color(wsl::COLOR_BTNSHADOW));
    const wsl::rect inner = area.inflate(-2, -2);
    if (inner.empty()) return;
    const progress_state& state = states().of(window);
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    // A block is two thirds of the inner height, at least 2 pixels; PBS_SMOOTH gives 0 for a
    // continuous fill. For example, an inner height of 15 gives blocks of 10 at a pitch of 12.
    const int block = (style & PBS_SMOOTH) != 0 ? 0 : std::max(inner.height() * 2 / 3, 2);
    const int filled =
        progress_fill_width(inner.width(), state.bottom, state.top, state.position, block);
    const wsl::colour done = wsl::get_sys_color(wsl::COLOR_HIGHLIGHT);
    if (block == 0) {
        context.fill_rect({inner.left, inner.top, inner.left + filled, inner.bottom}, done);
        return;
    }
    // Blocks start one pitch apart. The last block is cut at the inner right edge, which matters
    // when a full bar is not a whole number of pitches wide.
    for (int x = inner.left; x < inner.left + filled; x += block + block_gap) {
        context.fill_rect({x, inner.top, std::min(x + block, inner.right), inner.bottom}, done);
    }
}

}  // namespace

int progress_fill_width(int inner_width, int bottom, int top, int position, int block) {
    // No width, or an empty or reversed range, fills nothing.
    if (inner_width <= 0 || top <= bottom) return 0;
    const long long span = static_cast<long long>(top) - bottom;
    // Works in 64 bits so that wide 32-bit ranges do not overflow while scaling.
    const long long covered = std::clamp<long long>(static_cast<long long>(position) - bottom, 0, span);
    // For example, width 200, range 0..100 and position 37 give 37*200/100 = 74.
    const int width = static_cast<int>(covered * inner_width / span);
    // A full bar keeps its exact width so that its last block reaches the right edge.
    if (block <= 0 || width >= inner_width) return width;
    const int pitch = block + block_gap;
    // Otherwise rounds down to whole pitches. With block 10 (pitch 12), 74 becomes 72, which is
    // six blocks.
    return width / pitch * pitch;
}

bool register_progress_class() {
    // The lambda removes the window's entry from states().
    return register_control_class(progress_class_name,
                                  {handle, paint, [](wsl::hwnd window) { states().forget(window); }});
}

}  // namespace qor::ui
