/*
 * Hands window commands from plugin threads to the GUI thread. run parses the arguments on the
 * caller's thread into a window_command and calls allocate_id_ for a new menu item. It then queues
 * the command, which appends it under lock_ and calls wake_. take swaps the whole queue out under
 * the same lock, so the GUI thread applies the batch in order without holding the lock.
 */
#include "app/plugin_window_commands.h"

#include <array>
#include <string_view>

#include "app/packet_arguments.h"
#include "app/plugin_skin_commands.h"

namespace qor {
namespace {

// The names outside the skin set; handles also accepts every skin command.
constexpr std::array<std::string_view, 8> window_command_names{
    "append-menu", "update-menu-id", "update-menu-itm", "remove-menu",
    "update-gui-itm", "start-dock", "end-dock", "allocate-bottom-dock"};

}  // namespace

plugin_window_commands::plugin_window_commands(
    std::function<std::uint32_t(const std::string&)> allocate_id, std::function<void()> wake)
    : allocate_id_(std::move(allocate_id)), wake_(std::move(wake)) {}

bool plugin_window_commands::handles(const std::string& name) {
    for (std::string_view known : window_command_names)
        if (known == name) return true;
    return is_skin_command(name);
}

// An unknown name answers 0 and queues nothing.
int plugin_window_commands::run(const std::string& caller, const std::string& name, mirn::packet& args) {
    window_command command;
    command.name = name;
    command.caller = caller;
    int answer = 0;
    if (is_skin_command(name)) {
        // False means the skin command was completed on this thread and must not be queued.
        if (!read_skin_command(command, args)) return 0;
    } else if (name == "append-menu") {
        command.path = mirn::pop<std::string>(args);
        command.text = mirn::pop<std::string>(args);
        command.flags = pop_or<std::uint32_t>(args, 0);
        // An id is allocated only for a non-empty text. An empty text answers -1 but is still
        // queued with id 0. When allocate_id_ has run out it returns 0, and the plugin then
        // receives 0.
        if (!command.text.empty()) command.id = allocate_id_(caller);
        answer = command.text.empty() ? -1 : static_cast<int>(command.id);
    } else if (name == "update-menu-id") {
        command.path = mirn::pop<std::string>(args);
        command.id = mirn::pop<std::uint32_t>(args);
        command.flags = mirn::pop<std::uint32_t>(args);
    } else if (name == "update-menu-itm") {
        command.path = mirn::pop<std::string>(args);
        command.text = mirn::pop<std::string>(args);
        command.flags = mirn::pop<std::uint32_t>(args);
    } else if (name == "remove-menu") {
        command.path = mirn::pop<std::string>(args);
    } else if (name == "update-gui-itm") {
        command.text = mirn::pop<std::string>(args);
        command.mask = mirn::pop<std::uint32_t>(args);
        command.value = mirn::pop<std::uint32_t>(args);
    } else if (name == "allocate-bottom-dock") {
        // The dock's window goes into skin.window because window_command has no other handle
        // field.
        command.skin.window = static_cast<wsl::hwnd>(mirn::pop<std::int32_t>(args));
        command.height = mirn::pop<std::int32_t>(args);
    } else if (name == "start-dock" || name == "end-dock") {
        command.text = mirn::pop<std::string>(args);
    } else {
        return 0;
    }
    // Queueing comes after every pop has succeeded, so a missing argument throws with the queue
    // untouched.
    queue(std::move(command));
    return answer;
}

void plugin_window_commands::queue(window_command command) {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(command));
    }
    // wake_ runs after the guard is released, so the GUI thread it wakes is not held up on lock_
    // when it calls take.
    wake_();
}

std::vector<window_command> plugin_window_commands::take() {
    std::lock_guard guard(lock_);
    std::vector<window_command> taken;
    // The swap leaves pending_ empty. Commands queued after this wait for the next wake.
    taken.swap(pending_);
    return taken;
}

}  // namespace qor
