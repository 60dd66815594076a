/*
 * Runs the start actions of the main target: priority and open_url act at once through the effect
 * callbacks, while logo, pos, sticky and iconize are stored in main_window_requests for the window
 * to apply. program_main_action_effects builds the running program's callbacks; apply_main_actions
 * walks the actions in order, so a later action with the same key overwrites an earlier one.
 */
#include "app/main_window_requests.h"

#include <utility>

#include "app/user_settings.h"
#include "core/open_url.h"
#include "platform/sys/process_priority.h"

namespace qor {
namespace {

void log_request(const main_action_effects& effects, const main_action& action) {
    if (effects.log) {
        effects.log("start action " + action.key + "=" + action.value +
                    " kept for the skinned window");
    }
}

void switch_flag(bool& flag, const main_action& action, main_window_requests& window,
                 const main_action_effects& effects) {
    const bool on = action_switches_on(action.value);
    // This code only sets layout_changed and never clears it; switching to the value already held
    // leaves it as it was.
    if (flag != on) window.layout_changed = true;
    flag = on;
    log_request(effects, action);
}

}  // namespace

main_action_effects program_main_action_effects(std::function<void(const std::string&)> log) {
    main_action_effects effects;
    effects.set_priority = [](const std::string& priority) {
        // The priority is stored before the process priority is set from high_priority_wanted();
        // the action's string itself is not passed to set_process_priority.
        write_running_priority(priority);
        sys::set_process_priority(high_priority_wanted());
    };
    effects.open_url = [](const std::string& url) { mirn::open_url(url, false); };
    effects.log = std::move(log);
    return effects;
}

void apply_main_actions(const std::vector<main_action>& actions, main_window_requests& window,
                        const main_action_effects& effects) {
    // Unknown keys are skipped without a log, and an effect callback that is empty is not called.
    for (const main_action& action : actions) {
        if (action.key == "priority") {
            if (effects.log) effects.log("start action priority=" + action.value);
            if (effects.set_priority) effects.set_priority(action.value);
        } else if (action.key == "logo") {
            window.logo = action.value;
            log_request(effects, action);
        } else if (action.key == "sticky") {
            switch_flag(window.sticky, action, window, effects);
        } else if (action.key == "iconize") {
            switch_flag(window.iconized, action, window, effects);
        } else if (action.key == "pos") {
            window.pos = action.value;
            log_request(effects, action);
        } else if (action.key == "open_url") {
            if (effects.log) effects.log("start action open_url=" + action.value);
            if (effects.open_url) effects.open_url(action.value);
        }
    }
}

}  // namespace qor
