#pragma once
// The controls of the main window's normal form (176 x 239 dialog units):
// ids, classes, rectangles in dialog units, the skin images and tooltips of
// its small buttons, and when each is shown. The texts come from the
// language texts (main_window_texts.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor {

namespace main_control {
inline constexpr int close_program = 1004;
inline constexpr int action = 1005;
inline constexpr int end_session = 1006;
inline constexpr int code_field = 1007;
inline constexpr int description = 1008;
inline constexpr int desktop_plugin = 1009;
inline constexpr int logo = 1012;
inline constexpr int file_transfer_plugin = 1013;
inline constexpr int audio_plugin = 1014;
inline constexpr int video_plugin = 1015;
inline constexpr int chat_view = 1016;
inline constexpr int chat_input = 1017;
inline constexpr int send_chat = 1018;
inline constexpr int code_label = 1019;
inline constexpr int connection_time = 1020;
inline constexpr int connected_label = 1021;
inline constexpr int settings = 1059;
inline constexpr int settings_connected = 1061;
inline constexpr int plugin_dock = 1068;
}  // namespace main_control

// When a control shows.
// desk_plugin: the desk's plugin buttons, shown by their plugins.
enum class control_shown { always, not_connected, connected, with_chat, desk_plugin };

struct main_control_spec {
    int id;
    const char* class_name;
    std::uint32_t style;  // besides WS_CHILD
    wsl::rect units;      // left, top, right, bottom in dialog units
    control_shown shown;
    int image = 0;           // skin texture of the button's image, 0: none
    const char* tip = "";    // tooltip key
    bool small_button = false;  // takes the "client" / "desk" button frame
};

// The 19 controls of the normal form.
const std::vector<main_control_spec>& main_window_controls();

// Whether a control shows in the state (the chat area shows while
// connected). The desk's plugin buttons stay hidden: a plugin that gives
// its button an image shows it.
bool control_visible(const main_control_spec& spec, bool connected);

// Creates the controls as children of `window` (hidden until shown by
// show_main_controls); the skinned buttons get their images and tips when
// the window is skinned (apply_control_skins). False with the reason in
// `error` when a control cannot be made.
bool create_main_controls(wsl::hwnd window, std::string& error);
// Gives the skinned buttons their images, tips and button frames.
void apply_control_skins(wsl::hwnd window, bool client);
// Shows and hides the controls for the state.
void show_main_controls(wsl::hwnd window, bool connected);

}  // namespace qor
