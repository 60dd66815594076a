#pragma once
// The main window's views: the frame name and state index that follow the
// session state.

#include <cstdint>
#include <optional>
#include <string>

namespace qor::ui {

// The name of a view number ("cli_dis" for 0 ... "dsk_vie" for 16, "gen_rec"
// for -1); none for a number without a view.
std::optional<std::string> frame_view_name(int view);

// The state index of the "nca-" alias: 2 for the client, 1 for the desk.
inline int frame_view_state(bool client) { return client ? 2 : 1; }

// The view of the session state: `connection_state` as the session counts
// it (connected from 6 on), `gui_status` the plugins' status bits.
int main_window_view(bool client, int connection_state, std::uint32_t gui_status);

// The frame name a view gives: its name, or "iconized" while iconized.
std::string frame_name_of_view(int view, bool iconized);

}  // namespace qor::ui
