#include "app/command_line.h"

#include <string_view>

#include "app/start_presets.h"
#include "app/url_encoding.h"
#include "core/format.h"
#include "platform/sys/leading_integer.h"

namespace qor {
namespace {

enum class for_role { both, client, desk };

struct option {
    const char* name;
    bool takes_value;
    for_role roles;
    void (*apply)(command_line_options& options, const std::string& value, role r);
};

std::uint32_t as_u32(const std::string& text) {
    return static_cast<std::uint32_t>(sys::leading_integer(text));
}

// In the order in which they are tried; the first match wins.
const option options_table[] = {
    {"--custom", true, for_role::both,
     [](command_line_options& o, const std::string& v, role r) {
         if (!add_preset_actions(o.start_actions, r, v)) {
             o.log_lines.push_back(
                 (mirn::format("ignoring unknown preset \"%1%\" of --custom") % v).str());
         }
     }},
    {"--output-file", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) { o.output_file = v; }},
    {"--auto-close", false, for_role::both,
     [](command_line_options& o, const std::string&, role) { o.auto_close = true; }},
    {"--console", false, for_role::both,
     [](command_line_options& o, const std::string&, role) { o.console = true; }},
    {"--silent", false, for_role::both,
     [](command_line_options& o, const std::string&, role) { o.not_silent = 0; }},
    {"--notification-thread", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) {
         o.notification_thread = as_u32(v);
     }},
    {"--notification-message", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) {
         o.notification_message = as_u32(v);
     }},
    {"--session-message", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) { o.session_message = query_map(v); }},
    {"--proxy-notification", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) { o.proxy_notification = v; }},
    {"--open-at-end", true, for_role::both,
     [](command_line_options& o, const std::string& v, role) {
         o.start_actions.add_start_action("main?open_url=" + url_encode(v), "disconnect");
     }},
    {"--connect", true, for_role::client,
     [](command_line_options& o, const std::string& v, role) { o.connect_code = v; }},
    {"--touch-pad", false, for_role::client,
     [](command_line_options& o, const std::string&, role) { o.touch_pad = 1; }},
    {"--username", true, for_role::desk,
     [](command_line_options& o, const std::string& v, role) { o.username = v; }},
    {"--password", true, for_role::desk,
     [](command_line_options& o, const std::string& v, role) { o.password = v; }},
    {"--get-code", false, for_role::desk,
     [](command_line_options& o, const std::string&, role) { o.get_code = 1; }},
};

constexpr std::string_view event_prefix = "--on-";
constexpr std::string_view debug_marker = "-debug";

bool serves(for_role roles, role r) {
    return roles == for_role::both || (roles == for_role::client) == (r == role::client);
}

const option* find_option(const std::string& argument) {
    for (const option& o : options_table) {
        if (argument == o.name) return &o;
    }
    return nullptr;
}

// Walks the arguments once, consuming option values.
class command_line_parser {
public:
    command_line_parser(const std::vector<std::string>& arguments, role r,
                        command_line_options& options)
        : arguments_(arguments), role_(r), options_(options) {}

    void run() {
        for (next_ = 0; next_ < arguments_.size();) {
            const std::string& argument = arguments_[next_++];
            if (const option* o = find_option(argument)) {
                apply(*o);
            } else if (argument.starts_with(event_prefix)) {
                add_event_action(argument);
            } else if (argument.find(debug_marker) == std::string::npos) {
                note(mirn::format("ignoring unknown argument \"%1%\"") % argument);
            }
        }
    }

private:
    // The next argument as the value of `name`, or null at the end.
    const std::string* take_value(std::string_view name) {
        if (next_ == arguments_.size()) {
            note(mirn::format("ignoring option %1%: no value follows it") % name);
            return nullptr;
        }
        return &arguments_[next_++];
    }

    void apply(const option& o) {
        static const std::string no_value;
        const std::string* value = o.takes_value ? take_value(o.name) : &no_value;
        if (value == nullptr) return;
        if (!serves(o.roles, role_)) {
            note(mirn::format("ignoring option %1%: it is only for the %2% role") % o.name %
                 (o.roles == for_role::client ? "client" : "desk"));
            return;
        }
        o.apply(options_, *value, role_);
    }

    void add_event_action(const std::string& argument) {
        const std::string* action = take_value(argument);
        if (action == nullptr) return;
        options_.start_actions.add_start_action(*action, argument.substr(event_prefix.size()));
    }

    void note(const mirn::format& line) { options_.log_lines.push_back(line.str()); }

    const std::vector<std::string>& arguments_;
    role role_;
    command_line_options& options_;
    std::size_t next_ = 0;
};

}  // namespace

bool debug_requested(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.find(debug_marker) != std::string::npos) return true;
    }
    return false;
}

command_line_options parse_command_line(const std::vector<std::string>& arguments, role r,
                                        start_action_table start_actions) {
    command_line_options options;
    options.arguments = arguments;
    options.debug = debug_requested(arguments);
    options.start_actions = std::move(start_actions);
    options.start_actions.add_start_action("pos=center", "load");
    command_line_parser(arguments, r, options).run();
    return options;
}

}  // namespace qor
