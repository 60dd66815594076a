/*
 * Keeps the process-wide registry of window classes, together with the functions that register,
 * unregister and query it. Classes are keyed by the lower-cased name, so every lookup ignores
 * case. The registry holds each class's procedure as a shared pointer to a const procedure, which
 * create_window shares into window records, and keeps its traits in a second map; both maps change
 * together under one mutex. Unregistering first asks the window table how many windows of the
 * class remain and refuses while any do.
 */
#include "platform/wsl/window_class.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "core/format.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/window_table.h"

namespace wsl {
namespace {

class class_registry {
public:
    // Never destroyed: windows may outlive the static objects at exit.
    static class_registry& instance() {
        static auto* registry = new class_registry;
        return *registry;
    }

    bool add(const std::string& key, window_proc proc, class_traits traits) {
        std::lock_guard guard(mutex_);
        // emplace never overwrites: a duplicate key leaves the existing procedure and traits
        // untouched and returns false, so traits_ is written only for new classes.
        if (!procs_.emplace(key, std::make_shared<const window_proc>(std::move(proc))).second)
            return false;
        traits_[key] = traits;
        return true;
    }
    class_traits traits(const std::string& key) const {
        std::lock_guard guard(mutex_);
        const auto found = traits_.find(key);
        // An unknown class gets default-constructed traits: style 0 and the arrow cursor.
        return found == traits_.end() ? class_traits{} : found->second;
    }
    bool remove(const std::string& key) {
        std::shared_ptr<const window_proc> removed;  // released after the mutex
        std::lock_guard guard(mutex_);
        const auto found = procs_.find(key);
        if (found == procs_.end()) return false;
        // The last reference is moved into `removed`, so the procedure is destroyed only after the
        // guard has unlocked.
        removed = std::move(found->second);
        procs_.erase(found);
        traits_.erase(key);
        return true;
    }
    std::shared_ptr<const window_proc> find(const std::string& key) const {
        std::lock_guard guard(mutex_);
        const auto found = procs_.find(key);
        return found == procs_.end() ? nullptr : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const window_proc>> procs_;  // guarded by mutex_
    std::map<std::string, class_traits> traits_;                       // guarded by mutex_
};

}  // namespace

namespace detail {

std::string class_key(const std::string& name) {
    std::string key = name;
    // Converting to unsigned char first keeps std::tolower defined for bytes above 127; for
    // example "Button" and "BUTTON" both become "button".
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::shared_ptr<const window_proc> class_proc(const std::string& name) {
    return class_registry::instance().find(class_key(name));
}

class_traits traits_of_class(const std::string& name) {
    return class_registry::instance().traits(class_key(name));
}

}  // namespace detail

bool register_class(const std::string& name, window_proc proc, class_traits traits) {
    if (name.empty() || !proc) {
        set_last_error("register_class: a class needs a name and a window procedure");
        return false;
    }
    if (!class_registry::instance().add(detail::class_key(name), std::move(proc), traits)) {
        set_last_error(mirn::format("register_class: class \"%1%\" is already registered") % name);
        return false;
    }
    return true;
}

bool unregister_class(const std::string& name) {
    const std::string key = detail::class_key(name);
    // Windows record the lowered key at creation, so the count matches under the same key that the
    // registry uses.
    if (const std::size_t count = detail::window_table::instance().count_of_class(key)) {
        set_last_error(mirn::format("unregister_class: %1% windows of class \"%2%\" still exist") %
                       count % name);
        return false;
    }
    if (!class_registry::instance().remove(key)) {
        set_last_error(mirn::format("unregister_class: class \"%1%\" is not registered") % name);
        return false;
    }
    return true;
}

// A found procedure means the class is registered; register_class rejects empty procedures, so
// none is ever stored.
bool class_registered(const std::string& name) { return detail::class_proc(name) != nullptr; }

}  // namespace wsl
