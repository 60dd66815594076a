/*
 * Reads and writes named settings, each addressed by a registry-style key path and a value name
 * and kept in one settings file under the configuration folder. A process-wide session layer
 * shadows stored values, but only read_setting consults it. Each read loads the whole file through
 * sys::settings_file and each write goes through its update; damage the file reports is logged.
 * Errors inside stored_value and store_value are caught and logged, so a failed read looks like an
 * absent value. A write to the file always drops the session value for that key afterwards, even
 * when the write failed.
 */
#include "core/settings.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/format.h"
#include "core/log.h"
#include "platform/sys/settings_file.h"
#include "platform/sys/user_folders.h"

namespace mirn {
namespace {

using sys::setting_type;
using sys::setting_value;
using sys::settings_tree;

constexpr log_category settings_log{"settings"};
constexpr char key_prefix[] = "Software\\ZELT\\ZELT QOR ";
// The damage report lists at most this many problems and counts the rest.
constexpr std::size_t problems_shown = 5;

// A setting's identity: its key path and value name, kept apart so that no
// two different settings can share a key.
using setting_key = std::pair<std::string, std::string>;

// A text that any thread may read or replace.
class guarded_text {
public:
    void set(std::string text) {
        std::lock_guard guard(lock_);
        text_ = std::move(text);
    }
    std::string get() const {
        std::lock_guard guard(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

// The process-wide session-only values.
class session_layer {
public:
    std::optional<std::string> value(const setting_key& key) const {
        std::lock_guard guard(lock_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    // An empty value removes an existing entry; for an absent key it is stored.
    void write(const setting_key& key, const std::string& value) {
        std::lock_guard guard(lock_);
        auto it = values_.find(key);
        if (value.empty() && it != values_.end()) {
            values_.erase(it);
        } else {
            // An empty value stored for an absent key makes read_setting return "" for it without
            // looking at the file.
            values_[key] = value;
        }
    }
    void erase(const setting_key& key) {
        std::lock_guard guard(lock_);
        values_.erase(key);
    }

private:
    mutable std::mutex lock_;
    std::map<setting_key, std::string> values_;
};

// The process-wide state of the store.
struct settings_state {
    guarded_text folder;  // name + "\"
    guarded_text root;    // overrides $XDG_CONFIG_HOME when not empty
    session_layer session;

    // Built on first use; the language makes that first construction safe when several threads
    // reach it at once.
    static settings_state& instance() {
        static settings_state state;
        return state;
    }
};

// The key path without trailing "\": "Software\ZELT\ZELT QOR Glint\" and
// "Software\ZELT\ZELT QOR Glint" name the same key.
std::string key_path(const std::string& section, bool skip_folder) {
    std::string path = key_prefix;
    if (!skip_folder) path += settings_state::instance().folder.get();
    // Trailing backslashes from the folder or the section are stripped next; the loop cannot empty
    // the path, since the prefix ends in a space.
    path += section;
    while (path.back() == '\\') path.pop_back();
    return path;
}

std::string config_root() {
    // A root set through set_settings_root wins; otherwise sys::xdg_folder decides, and an empty
    // result leaves no settings folder.
    if (std::string root = settings_state::instance().root.get(); !root.empty()) return root;
    return ::sys::xdg_folder("XDG_CONFIG_HOME", ".config");
}

sys::settings_file current_file() {
    std::string folder = settings_file_folder();
    // The callers catch this error and log it like any other failure of the file.
    if (folder.empty()) {
        throw std::runtime_error(
            "no settings folder: neither $XDG_CONFIG_HOME nor a home folder is set");
    }
    return sys::settings_file(std::move(folder));
}

std::string shown(const std::string& bytes) { return sys::escape_setting_text(bytes); }

void report_damage(const sys::settings_file& file, const sys::settings_damage& damage) {
    std::string problems;
    for (std::size_t i = 0; i < damage.problems.size() && i < problems_shown; ++i) {
        if (!problems.empty()) problems += "; ";
        const sys::settings_problem& problem = damage.problems[i];
        if (problem.line != 0) problems += (format("line %1%: ") % problem.line).str();
        problems += problem.what;
    }
    // With 8 problems, five are listed, followed by "; and 3 more".
    if (damage.problems.size() > problems_shown) {
        problems += (format("; and %1% more") % (damage.problems.size() - problems_shown)).str();
    }
    // An empty kept_as means the damaged file could not be moved aside, so it is left as it is and
    // keep_error is reported.
    if (damage.kept_as.empty()) {
        log(settings_log, (format("settings file %1% is damaged (%2%); it stays as it is, since it "
                                  "could not be kept aside: %3%") %
                           file.path() % problems % damage.keep_error)
                              .str());
        return;
    }
    log(settings_log, (format("settings file %1% is damaged (%2%); the damaged file is kept as %3% "
                              "and the file is rewritten with the values that could be read") %
                       file.path() % problems % damage.kept_as)
                          .str());
}

// The stored value of one setting, or nullopt (logged when the file fails).
std::optional<setting_value> stored_value(const std::string& path, const std::string& name) {
    try {
        // No cache: every read opens and loads the file again.
        sys::settings_file file = current_file();
        sys::settings_snapshot snapshot = file.load();
        if (snapshot.damage) report_damage(file, *snapshot.damage);
        auto section = snapshot.tree.find(path);
        if (section == snapshot.tree.end()) return std::nullopt;
        auto value = section->second.find(name);
        if (value == section->second.end()) return std::nullopt;
        return value->second;
    } catch (const std::exception& e) {
        log(settings_log, (format("cannot read setting %1% of [%2%]: %3%") % shown(name) %
                           shown(path) % e.what())
                              .str());
        return std::nullopt;
    }
}

// Deletes the section `path` unless other sections lie below it (as a
// registry refuses to delete a key that has subkeys).
void delete_leaf_section(settings_tree& tree, const std::string& path) {
    // "A\B" is kept while "A\B\C" exists: the lower_bound of "A\B\" is the first key at or after
    // that prefix, so any section below it sorts there.
    auto it = tree.find(path);
    if (it == tree.end()) return;
    const std::string below = path + "\\";
    auto child = tree.lower_bound(below);
    if (child != tree.end() && child->first.starts_with(below)) return;
    tree.erase(it);
}

// Stores `value` (nullopt deletes) in the file, then drops the session-only
// value so that later reads see the stored one.
void store_value(const std::string& path, const std::string& name,
                 const std::optional<setting_value>& value) {
    try {
        // Over-long input is refused before the file is touched; the length_error is logged below,
        // and the session value is still dropped.
        if (name.size() > max_setting_bytes || (value && value->bytes.size() > max_setting_bytes)) {
            throw std::length_error(
                (format("the name or the value is longer than %1% bytes") % max_setting_bytes)
                    .str());
        }
        sys::settings_file file = current_file();
        sys::settings_snapshot snapshot = file.update([&](settings_tree& tree) {
            // Writing value N in section P also removes a section named "P\N" that has nothing
            // below it, so a value and a section never share one name; the unnamed value is
            // exempt.
            if (!name.empty()) delete_leaf_section(tree, path + "\\" + name);
            // The section is created even when a value is only being deleted, so a deletion can
            // leave an empty section behind.
            auto& section = tree[path];
            if (value) {
                section[name] = *value;
            } else {
                section.erase(name);
            }
        });
        if (snapshot.damage) report_damage(file, *snapshot.damage);
    } catch (const std::exception& e) {
        log(settings_log, (format("cannot store setting %1% in [%2%]: %3%") % shown(name) %
                           shown(path) % e.what())
                              .str());
    }
    // This runs whether or not the store succeeded.
    settings_state::instance().session.erase({path, name});
}

}  // namespace

void set_settings_folder(const std::string& name) {
    // The trailing backslash lets key_path append the section directly.
    settings_state::instance().folder.set(name + "\\");
}

void set_settings_root(std::string path) { settings_state::instance().root.set(std::move(path)); }

std::string settings_file_folder() {
    std::string root = config_root();
    // An empty root gives an empty folder, which current_file then refuses.
    return root.empty() ? root : root + "/ZELT";
}

std::string read_setting(const std::string& section, const std::string& name, bool skip_folder) {
    const std::string path = key_path(section, skip_folder);
    // A session value, even an empty one, hides the stored value.
    if (auto session = settings_state::instance().session.value({path, name})) return *session;
    std::optional<setting_value> value = stored_value(path, name);
    if (!value) return "";
    if (value->type == setting_type::dword) {
        std::string bytes(4, '\0');
        // A dword comes back as its 4 bytes, least significant first: 0x01020304 gives the bytes
        // 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value->number >> (8 * i)) & 0xFF);
        return bytes;
    }
    // A stored value longer than max_setting_bytes reads as "".
    return value->bytes.size() > max_setting_bytes ? "" : value->bytes;
}

void write_setting(const std::string& section, const std::string& name, const std::string& value,
                   bool session_only, bool skip_folder) {
    const std::string path = key_path(section, skip_folder);
    if (session_only) {
        settings_state::instance().session.write({path, name}, value);
        return;
    }
    // An empty value deletes the setting from the file; any other value is stored as binary.
    store_value(path, name,
                value.empty() ? std::nullopt : std::optional(setting_value::binary(value)));
}

std::optional<std::uint32_t> read_setting_dword(const std::string& section,
                                                const std::string& name, bool skip_folder) {
    std::optional<setting_value> value = stored_value(key_path(section, skip_folder), name);
    // Only the file is read here, not the session layer; a value of another type reads as absent.
    if (!value || value->type != setting_type::dword) return std::nullopt;
    return value->number;
}

void write_setting_dword(const std::string& section, const std::string& name, std::uint32_t value,
                         bool skip_folder) {
    store_value(key_path(section, skip_folder), name, setting_value::dword(value));
}

std::optional<std::string> read_setting_string(const std::string& section,
                                               const std::string& name, bool skip_folder) {
    std::optional<setting_value> value = stored_value(key_path(section, skip_folder), name);
    // A value of another type, or one longer than max_setting_bytes, reads as absent.
    if (!value || value->type != setting_type::string || value->bytes.size() > max_setting_bytes) {
        return std::nullopt;
    }
    return value->bytes;
}

void write_setting_string(const std::string& section, const std::string& name,
                          const std::string& text, bool skip_folder) {
    store_value(key_path(section, skip_folder), name, setting_value::string(text));
}

}  // namespace mirn
