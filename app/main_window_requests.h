#pragma once
// The start actions of target "main" and what they do. "priority" and
// "open_url" take effect at once; "logo", "sticky", "iconize" and "pos" are
// kept here as requests for the skinned window, which applies them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/start_actions.h"

namespace qor {

struct main_window_requests {
    std::optional<std::string> logo;  // file name or URL of the logo
    std::optional<std::string> pos;  // "center", "lefttop" ... with an optional "(x,y)"
    bool sticky = false;
    bool iconized = false;
    bool layout_changed = false;  // sticky or iconized changed: refresh the layout and view
};

// What the immediate actions do; tests replace them.
struct main_action_effects {
    std::function<void(const std::string& priority)> set_priority;
    std::function<void(const std::string& url)> open_url;
    std::function<void(const std::string& line)> log;
};

// The effects of the running program: the priority is stored session-only
// as `running_priority` and applied with setpriority (errors ignored); URLs
// open in the user's browser.
main_action_effects program_main_action_effects(std::function<void(const std::string&)> log);

// Applies `actions` (in the order run_main_actions uses) to `window` and
// through `effects`, logging each.
void apply_main_actions(const std::vector<main_action>& actions, main_window_requests& window,
                        const main_action_effects& effects);

}  // namespace qor
