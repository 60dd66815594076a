#pragma once
// Start actions: small instructions for the main window (target "main") and
// for plugins (any other target), kept per target and per event ("load",
// "connect", "join", "disconnect" or a name given with "--on-").

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

using action_keys = std::map<std::string, std::string>;     // key -> value
using event_actions = std::map<std::string, action_keys>;   // event -> keys
using start_action_map = std::map<std::string, event_actions>;  // target -> events

inline constexpr const char* main_target = "main";

// The keys of target "main" that the main window applies, in this order.
inline constexpr const char* main_action_order[] = {"priority", "logo", "sticky",
                                                    "iconize",  "pos",  "open_url"};

struct main_action {
    std::string key;
    std::string value;
    bool operator==(const main_action&) const = default;
};

class start_action_table {
public:
    // `action` is "target?key=value&key=value" (without "?" the target is
    // "main" and the whole text is the query); the target, keys and values
    // are URL-decoded. Each pair replaces an earlier value of its key.
    void add_start_action(std::string_view action, std::string_view event);

    const start_action_map& all() const { return actions_; }
    // The keys of `target` for `event`, or null when there are none.
    const action_keys* find(std::string_view target, std::string_view event) const;
    std::optional<std::string> value(std::string_view target, std::string_view event,
                                     std::string_view key) const;
    // The keys of target "main" for `event` that are present (also with an
    // empty value), in the order in which run_main_actions applies them.
    std::vector<main_action> main_actions(std::string_view event) const;
    // Every target other than "main": the plugins the session wants.
    std::vector<std::string> plugin_targets() const;

private:
    start_action_map actions_;
};

// "sticky" and "iconize" switch on unless the value contains an "f"
// ("false", "off"); an empty value switches on.
bool action_switches_on(std::string_view value);

}  // namespace qor
