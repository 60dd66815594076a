/*
 * Turns the program's arguments into a command_line_options record by matching each argument
 * exactly against a fixed option table, taken in table order. parse_command_line fills in the
 * arguments, the debug flag and the given start actions plus a "pos=center" load action.
 * command_line_parser then walks the arguments once. A table match applies that option's function;
 * an argument starting with "--on-" adds a start action for that event; any other argument without
 * "-debug" is logged as ignored. usage_text prints from the same table, so the help lines list the
 * same options and value names that parsing uses.
 */
#include "app/command_line.h"

#include <string_view>

#include "app/start_presets.h"
#include "app/url_encoding.h"
#include "core/format.h"
#include "platform/sys/leading_integer.h"

namespace qor {
namespace {

// Which role an option serves; `both` accepts either role.
enum class for_role { both, client, desk };

// One row of the table: the exact argument it matches, the placeholder shown in help (null when no
// value is taken), its roles, its help line, and the function that writes the value into the
// record.
struct option {
    const char* name;
    const char* value_name;  // null: the option takes no value
    for_role roles;
    const char* help;        // one line for --help
    void (*apply)(command_line_options& options, const std::string& value, role r);
    bool takes_value() const { return value_name != nullptr; }
};

// Reads the number with leading_integer and casts it to 32 bits unsigned, so "-1" becomes
// 4294967295.
std::uint32_t as_u32(const std::string& text) {
    return static_cast<std::uint32_t>(sys::leading_integer(text));
}

// Shared by "--help" and "-h", so both set the same flag.
void ask_for_help(command_line_options& o, const std::string&, role) { o.help = true; }

// In the order in which they are tried; the first match wins.
const option options_table[] = {
    {"--custom", "PRESET", for_role::both,
     "marrowind, quillstone, or either with SHOW",
     [](command_line_options& o, const std::string& v, role r) {
         // An unknown preset adds no start actions and leaves a log line quoting the value.
         if (!add_preset_actions(o.start_actions, r, v)) {
             o.log_lines.push_back(
                 (mirn::format("ignoring unknown preset \"%1%\" of --custom") % v).str());
         }
     }},
    {"--output-file", "FILE", for_role::both,
     "write \"CODE SESSION-ID\" here (code_file.qor)",
     [](command_line_options& o, const std::string& v, role) { o.output_file = v; }},
    {"--auto-close", nullptr, for_role::both, "end the program when its session ends",
     [](command_line_options& o, const std::string&, role) { o.auto_close = true; }},
    {"--console", nullptr, for_role::both,
     "chat on standard input and output (headless)",
     [](command_line_options& o, const std::string&, role) { o.console = true; }},
    {"--silent", nullptr, for_role::both, "ask no questions before disconnecting",
     [](command_line_options& o, const std::string&, role) { o.not_silent = 0; }},
    {"--notification-thread", "N", for_role::both,
     "notify the datagram socket \"qor-notify-N\"",
     [](command_line_options& o, const std::string& v, role) {
         o.notification_thread = as_u32(v);
     }},
    {"--notification-message", "M", for_role::both,
     "the notifications' message number (1024)",
     [](command_line_options& o, const std::string& v, role) {
         o.notification_message = as_u32(v);
     }},
    {"--session-message", "K=V&...", for_role::both, "a session message to send when connected",
     [](command_line_options& o, const std::string& v, role) { o.session_message = query_map(v); }},
    {"--proxy-notification", "TEXT", for_role::both, "a text the relay passes on with the code",
     [](command_line_options& o, const std::string& v, role) { o.proxy_notification = v; }},
    {"--open-at-end", "URL", for_role::both, "open URL in the browser when the session ends",
     [](command_line_options& o, const std::string& v, role) {
         // The URL is url-encoded so it stays a single value inside the "main?open_url=" action;
         // the action is bound to the "disconnect" event.
         o.start_actions.add_start_action("main?open_url=" + url_encode(v), "disconnect");
     }},
    {"--relay", "HOST:PORT", for_role::both, "the relay to use instead of ProxyHost",
     [](command_line_options& o, const std::string& v, role) { o.relay = v; }},
    {"--connect", "CODE", for_role::client, "client: join the session with this code at once",
     [](command_line_options& o, const std::string& v, role) { o.connect_code = v; }},
    {"--touch-pad", nullptr, for_role::client, "client: show the touch pad at start",
     [](command_line_options& o, const std::string&, role) { o.touch_pad = 1; }},
    {"--proxy-user", "NAME", for_role::both, "the user name for a web proxy that asks for one",
     [](command_line_options& o, const std::string& v, role) { o.proxy_user = v; }},
    {"--proxy-password", "PASSWORD", for_role::both, "the password for that web proxy",
     [](command_line_options& o, const std::string& v, role) { o.proxy_password = v; }},
    {"--username", "NAME", for_role::desk, "desk: the user name for the relay's login",
     [](command_line_options& o, const std::string& v, role) { o.username = v; }},
    {"--password", "PASSWORD", for_role::desk, "desk: the password for the relay's login",
     [](command_line_options& o, const std::string& v, role) { o.password = v; }},
    {"--get-code", nullptr, for_role::desk,
     "desk: create a session at once and show its code",
     [](command_line_options& o, const std::string&, role) { o.get_code = 1; }},
    {"--help", nullptr, for_role::both, "show this text and exit", ask_for_help},
    {"-h", nullptr, for_role::both, "the same as --help", ask_for_help},
};

// "--on-load ACTION" adds ACTION for the event "load"; the event name is whatever follows this
// prefix.
constexpr std::string_view event_prefix = "--on-";
// Matched as a substring anywhere in an argument, not as a whole argument.
constexpr std::string_view debug_marker = "-debug";

// For a one-role option, the option's client-ness must equal whether `r` is the client; for
// example, a desk option under role::client compares false with true and is refused.
bool serves(for_role roles, role r) {
    return roles == for_role::both || (roles == for_role::client) == (r == role::client);
}

// Linear search for an exact, whole-argument match, so "--relay=host" matches nothing; null when
// no row matches.
const option* find_option(const std::string& argument) {
    for (const option& o : options_table) {
        if (argument == o.name) return &o;
    }
    return nullptr;
}

// Walks the arguments once, consuming option values.
class command_line_parser {
public:
    // Keeps references to the arguments and the record, so both must outlive the parser;
    // parse_command_line uses it only for the length of one run call.
    command_line_parser(const std::vector<std::string>& arguments, role r,
                        command_line_options& options)
        : arguments_(arguments), role_(r), options_(options) {}

    void run() {
        // next_ is also advanced by take_value, so an argument consumed as a value is never
        // visited again as an option.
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
        // The option was the last argument, so there is nothing to consume; it is ignored with a
        // note.
        if (next_ == arguments_.size()) {
            note(mirn::format("ignoring option %1%: no value follows it") % name);
            return nullptr;
        }
        // The next argument is taken whatever it is, so "--relay --help" makes "--help" the relay
        // and asks for no help.
        return &arguments_[next_++];
    }

    void apply(const option& o) {
        // A static empty string gives value-less options a non-null value, so the single null
        // check below covers both kinds.
        static const std::string no_value;
        const std::string* value = o.takes_value() ? take_value(o.name) : &no_value;
        // No value: nothing is applied, and no role note is written either.
        if (value == nullptr) return;
        // The role is checked after the value is consumed, so an option for the other role still
        // swallows its value instead of leaving it to be read as an argument.
        if (!serves(o.roles, role_)) {
            note(mirn::format("ignoring option %1%: it is only for the %2% role") % o.name %
                 (o.roles == for_role::client ? "client" : "desk"));
            return;
        }
        o.apply(options_, *value, role_);
    }

    void add_event_action(const std::string& argument) {
        // "--on-connect" as the last argument yields null here, and no action is added.
        const std::string* action = take_value(argument);
        if (action == nullptr) return;
        // For example, "--on-connect" followed by "foo" calls add_start_action("foo", "connect").
        options_.start_actions.add_start_action(*action, argument.substr(event_prefix.size()));
    }

    // Every ignored argument ends up in log_lines; the parser itself writes nothing anywhere else.
    void note(const mirn::format& line) { options_.log_lines.push_back(line.str()); }

    const std::vector<std::string>& arguments_;
    role role_;
    command_line_options& options_;
    std::size_t next_ = 0;
};

}  // namespace

// Parses with an empty start action table and uses only the help flag. Because values are consumed
// exactly as in the real parse, "--output-file --help" does not count as a request for help.
bool help_requested(const std::vector<std::string>& arguments) {
    // The role only decides which options are ignored, never which consume a value.
    return parse_command_line(arguments, role::desk, {}).help;
}

std::string usage_text(const std::string& program) {
    std::string text = "usage: " + program + " [OPTION]...\n" +
                       "The program file's name decides the role: a name with \"qordesk\" is the "
                       "desk,\none with \"qorclient\" the client; another name asks.\n"
                       "The relay is --relay or ProxyHost=host:port in the role's section ([QORDeskGlim]\n"
                       "or [QORClientGlim]) of QORConfiguration.ini in the current folder.\n";
    const auto line = [&text](const std::string& names, const std::string& help) {
        // Names are padded with spaces up to column 30; "  --relay HOST:PORT" is 19 characters and
        // gets 11 spaces, while a longer entry gets two spaces instead.
        constexpr std::size_t column = 30;
        std::string entry = "  " + names;
        entry += entry.size() < column ? std::string(column - entry.size(), ' ') : "  ";
        text += entry + help + "\n";
    };
    for (const option& o : options_table) {
        line(std::string(o.name) + (o.takes_value() ? std::string(" ") + o.value_name : ""), o.help);
    }
    // The event and debug forms are not table rows, so their help lines are added by hand after
    // the table.
    line(std::string(event_prefix) + "EVENT ACTION",
         "a start action for EVENT (load, connect ...)");
    line(std::string(debug_marker),
         "log everything to standard error and gui_start.out");
    return text;
}

// Scans every argument, including option values, so "--output-file my-debug.txt" also turns debug
// on.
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
    // Computed over all arguments before the walk, because the walker skips "-debug" arguments
    // without recording them.
    options.debug = debug_requested(arguments);
    options.start_actions = std::move(start_actions);
    // Added after the given (configuration) actions and before any that the arguments add.
    options.start_actions.add_start_action("pos=center", "load");
    command_line_parser(arguments, r, options).run();
    return options;
}

}  // namespace qor
