/*
 * Keeps one process-wide registry, guarded by a single mutex, of control skinners keyed by window
 * class plus one owner-draw item drawer. The setters replace entries under the lock. Lookups copy
 * the function out under the lock and call it after releasing it, so a callback can itself
 * register or look up without deadlocking.
 */
#include "ui/frames/child_skins.h"

#include <map>
#include <mutex>

#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"

namespace qor::ui {
namespace {

struct registry {
    std::mutex mutex;  // guards both
    std::map<std::string, child_skinner> skinners;
    item_drawer drawer;
};

registry& the_registry() {
    // Allocated on the heap and never deleted, so the registry outlives the destruction of other
    // statics.
    static auto* instance = new registry;
    return *instance;
}

}  // namespace

void set_child_skinner(const std::string& class_name, child_skinner skinner) {
    registry& r = the_registry();
    std::lock_guard guard(r.mutex);
    if (skinner) {
        // Setting and lookup both go through class_key, so the same class matches however its name
        // is cased.
        r.skinners[wsl::detail::class_key(class_name)] = std::move(skinner);
    } else {
        r.skinners.erase(wsl::detail::class_key(class_name));
    }
}

bool skin_child(wsl::hwnd control) {
    child_skinner skinner;
    {
        registry& r = the_registry();
        std::lock_guard guard(r.mutex);
        const auto found = r.skinners.find(wsl::detail::class_key(wsl::get_class_name(control)));
        if (found == r.skinners.end()) return false;
        skinner = found->second;
    }
    // Called outside the lock.
    skinner(control);
    return true;
}

void set_item_drawer(item_drawer drawer) {
    registry& r = the_registry();
    std::lock_guard guard(r.mutex);
    r.drawer = std::move(drawer);
}

bool draw_item(const wsl::draw_item_struct& item) {
    item_drawer drawer;
    {
        registry& r = the_registry();
        std::lock_guard guard(r.mutex);
        drawer = r.drawer;
    }
    // An empty drawer reports false without drawing.
    return drawer && drawer(item);
}

}  // namespace qor::ui
