#include "plugins/host/plugin_commands.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/packet.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_host_services.h"

namespace qor {
namespace {

// The commands that change the main window's menus, buttons and docks and
// that skin the plugins' windows: the program applies them
// (plugin_host_services::window_command).
constexpr std::string_view window_commands[] = {
    "append-menu", "update-menu-id", "update-menu-itm", "remove-menu", "update-gui-itm",
    "start-dock", "end-dock", "allocate-bottom-dock", "skin-data", "skin-language", "skin-thread", "skin-window", "skin-repaint", "skin-enable",
    "skin-static", "skin-set-xform", "skin-button", "skin-button-image", "skin-button-tip",
    "rgn-window", "plugin-active",
};

// Nesting of commands that deliver commands, per thread.
thread_local int nesting = 0;

class command {
public:
    command(plugin_host& host, const std::string& caller, mirn::packet& args)
        : host_(host), caller_(caller), args_(args) {}

    template <class T>
    T pop() {
        return mirn::pop<T>(args_);
    }
    // An optional argument: `fallback` when the packet holds no such value.
    template <class T>
    T pop_or(T fallback) {
        try {
            return mirn::pop<T>(args_);
        } catch (const mirn::exception&) {
            return fallback;
        }
    }

    plugin_host& host_;
    const std::string& caller_;
    mirn::packet& args_;
};

using handler = int (*)(command&);

int allocate_command(command& c) {
    const auto count = c.pop<std::int32_t>();
    return static_cast<int>(c.host_.allocate_command_ids(c.caller_, count));
}

int set_priority(command& c) {
    const auto priority = c.pop<std::int32_t>();
    if (!c.host_.channel_of(c.caller_)) return 0;
    c.host_.log("Setting priority for plugin " + c.caller_ + " to " + std::to_string(priority));
    // Applied on the GUI thread: the safe channel takes the library lock,
    // which a plugin thread must not wait for.
    mirn::packet request;
    mirn::push(request, priority);
    mirn::push(request, c.caller_);
    c.host_.services().post_request(plugin_host::set_priority_request + request);
    return 0;
}

int glint_proto_flags(command& c) {
    c.host_.set_proto_flags(c.caller_, c.pop<std::int32_t>());
    return 0;
}

int set_channel(command& c) {
    const auto channel = c.pop<std::int32_t>();
    const bool force = c.pop_or<bool>(false);
    c.host_.set_channel(c.caller_, channel, force);
    return 0;
}

int load_plugin(command& c) {
    // Checked here so that a malformed packet gives 0 at once; registered on
    // the GUI thread.
    mirn::packet_reader reader(c.args_);
    reader.pop<std::uint64_t>();
    reader.pop<std::uint64_t>();
    c.host_.services().post_request(plugin_host::load_plugin_request + c.args_);
    return 0;
}

int gui_update_status(command& c) {
    const auto mask = static_cast<std::uint32_t>(c.pop<std::int32_t>());
    const auto value = static_cast<std::uint32_t>(c.pop<std::int32_t>());
    c.host_.update_gui_status(mask, value);
    return 0;
}

// Runs `deliver` one nesting level deeper, or refuses it beyond the limit.
template <class Delivery>
int nested(command& c, const char* name, Delivery&& deliver) {
    if (nesting >= max_command_nesting) {
        c.host_.log(std::string(name) + " of plugin " + c.caller_ +
                    " refused: commands nested deeper than " +
                    std::to_string(max_command_nesting));
        return 0;
    }
    ++nesting;
    struct leave {
        ~leave() { --nesting; }
    } leaving;
    return deliver();
}

int reflect_command(command& c) {
    const bool connected_only = c.pop<bool>();
    return nested(c, "reflect-command", [&] {
        c.host_.deliver_to_instances(c.args_, connected_only);
        return 0;
    });
}

int plugin_command(command& c) {
    const auto target = c.pop<std::string>();
    mirn::push(c.args_, c.caller_);
    return nested(c, "plugin-command", [&] {
        return c.host_.deliver_event(target, prefix_event("plugin-command", c.args_));
    });
}

int message_box(command& c) {
    const auto owner = c.pop<std::int32_t>();
    const auto text = c.pop<std::string>();
    const auto caption = c.pop<std::string>();
    const auto type = c.pop<std::int32_t>();
    return c.host_.services().message_box(owner, text, caption, type);
}

// A list of languages: a uint count, then that many names.
std::vector<std::string> pop_languages(command& c) {
    try {
        mirn::packet_reader reader(c.args_);
        const auto count = reader.pop<std::uint32_t>();
        if (count > reader.unread()) return {};  // more names than bytes: no list
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < count; ++i) names.push_back(reader.pop<std::string>());
        reader.commit(c.args_);
        return names;
    } catch (const mirn::exception&) {
        return {};
    }
}

int language_data(command& c) {
    const auto folder = c.pop<std::string>();
    const bool overwrite = c.pop_or<bool>(true);
    c.host_.services().load_language_files(folder, overwrite, pop_languages(c));
    return 0;
}

struct entry {
    std::string_view name;
    handler run;
};

constexpr entry commands[] = {
    {"allocate-command", allocate_command},
    {"set-priority", set_priority},
    {"glint-proto-flags", glint_proto_flags},
    {"set-channel", set_channel},
    {"load-plugin", load_plugin},
    {"gui-update-status", gui_update_status},
    {"reflect-command", reflect_command},
    {"plugin-command", plugin_command},
    {"MessageBox", message_box},
    {"language-data", language_data},
};

}  // namespace

int run_plugin_command(plugin_host& host, const std::string& caller, std::string packet) {
    try {
        const auto name = mirn::pop<std::string>(packet);
        for (const entry& e : commands) {
            if (e.name != name) continue;
            command c(host, caller, packet);
            return e.run(c);
        }
        for (std::string_view window_command : window_commands) {
            if (window_command == name) return host.services().window_command(caller, name, packet);
        }
        return 0;  // an unknown command
    } catch (...) {
        return 0;  // a malformed packet
    }
}

}  // namespace qor
