#include "app/start_actions.h"

#include "app/url_encoding.h"

namespace qor {

void start_action_table::add_start_action(std::string_view action, std::string_view event) {
    std::string target = main_target;
    std::string_view query = action;
    if (const std::size_t mark = action.find('?'); mark != std::string_view::npos) {
        target = url_decode(action.substr(0, mark));
        query = action.substr(mark + 1);
    }
    const query_pairs pairs = split_query(query);
    if (pairs.empty()) return;
    action_keys& keys = actions_[target][std::string(event)];
    for (const auto& [key, value] : pairs) keys[key] = value;
}

const action_keys* start_action_table::find(std::string_view target,
                                            std::string_view event) const {
    const auto by_target = actions_.find(std::string(target));
    if (by_target == actions_.end()) return nullptr;
    const auto by_event = by_target->second.find(std::string(event));
    return by_event == by_target->second.end() ? nullptr : &by_event->second;
}

std::optional<std::string> start_action_table::value(std::string_view target,
                                                     std::string_view event,
                                                     std::string_view key) const {
    const action_keys* keys = find(target, event);
    if (keys == nullptr) return std::nullopt;
    const auto found = keys->find(std::string(key));
    if (found == keys->end()) return std::nullopt;
    return found->second;
}

std::vector<main_action> start_action_table::main_actions(std::string_view event) const {
    std::vector<main_action> present;
    const action_keys* keys = find(main_target, event);
    if (keys == nullptr) return present;
    for (const char* key : main_action_order) {
        if (const auto found = keys->find(key); found != keys->end()) {
            present.push_back({found->first, found->second});
        }
    }
    return present;
}

std::vector<std::string> start_action_table::plugin_targets() const {
    std::vector<std::string> targets;
    for (const auto& [target, events] : actions_) {
        if (target != main_target) targets.push_back(target);
    }
    return targets;
}

bool action_switches_on(std::string_view value) {
    return value.find('f') == std::string_view::npos;
}

}  // namespace qor
