/*
 * Maps the session state to a main-window view number and that number to a frame name; the table
 * holds 11 pairs, and a number missing from it gives no name, which frame_name_of_view turns into
 * an empty string.
 */
#include "ui/frames/frame_views.h"

#include <array>
#include <utility>

namespace qor::ui {

std::optional<std::string> frame_view_name(int view) {
    static constexpr std::array<std::pair<int, const char*>, 11> views{{
        {0, "cli_dis"}, {1, "cli_con"}, {2, "cli_str"}, {3, "cli_ctr"}, {-1, "gen_rec"},
        {10, "dsk_dis"}, {11, "dsk_prg"}, {12, "dsk_con"}, {13, "dsk_str"}, {14, "dsk_ctr"},
        {16, "dsk_vie"},
    }};
    for (const auto& [number, name] : views)
        if (number == view) return std::string(name);
    return std::nullopt;
}

int main_window_view(bool client, int connection_state, std::uint32_t gui_status) {
    const bool connected = connection_state >= 6;
    if (client) {
        if (!connected) return 0;
        if (gui_status & 0x100) return (gui_status & 0x200) ? 3 : 2;
        return 1;
    }
    // E.g. the desk at connection state 5 shows view 11, and once connected with status 0x300 it
    // shows 14.
    if (!connected) return connection_state == 5 ? 11 : 10;
    if (gui_status & 0x800) return 16;
    if (gui_status & 0x100) return (gui_status & 0x200) ? 14 : 13;
    return 12;
}

std::string frame_name_of_view(int view, bool iconized) {
    if (iconized) return "iconized";
    return frame_view_name(view).value_or("");
}

}  // namespace qor::ui
