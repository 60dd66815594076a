/*
 * Turns package bytes into a prepared plugin through a fixed order of checks: parse, compare the
 * described signature with the announced one, verify it against the trusted keys, compare the
 * package's key with the announced key, check name and version, then reuse or unpack the plugin
 * and optionally save the file. Each refusal appends one CR LF line to the caller's errors and
 * sets failure to say why. package_error from any of these steps is caught, so none leaves
 * prepare_package. check_local_package tries the recorded path first and falls back to a file
 * beside the program.
 */
#include "plugins/package_preparer.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <mutex>

#include "core/log.h"
#include "core/log_text.h"
#include "platform/sys/program_file.h"
#include "plugins/package/bundle_names.h"
#include "plugins/package/package_contents_check.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"
#include "plugins/package/package_signature.h"
#include "plugins/package_files.h"
#include "plugins/plugin_extracted.h"
#include "plugins/plugin_loader_lock.h"
#include "plugins/plugin_paths.h"
#include "plugins/plugin_settings.h"
#include "plugins/plugin_unpacker.h"
#include "plugins/trusted_keys.h"
#include "plugins/unpacked_plugins.h"

namespace qor {
namespace {

constexpr mirn::log_category plugin_log{"plugins"};
// Package files are not secret; every user may read them.
constexpr mode_t package_file_mode = 0644;

// "Plugin "KEY" " + `ending` + CR LF: the line of one refusal.
std::string plugin_line(const std::string& key_text, const std::string& ending) {
    // For example, key "a_1" and ending "not used: x." give: Plugin "a_1" not used: x. followed by
    // CR LF.
    return "Plugin \"" + key_text + "\" " + ending + "\r\n";
}

std::string not_used_because(const std::string& key_text, const std::string& reason) {
    return plugin_line(key_text, "not used: " + reason + ".");
}

// The unpacked plugin of `key`: the one the map holds, else the package's
// payload unpacked now and entered in the map.
std::shared_ptr<const plugin_extracted> unpacked_plugin(const std::string& key,
                                                        const package_parts& parts) {
    // A plugin already unpacked for this key is reused without decoding the payload again.
    if (auto known = find_unpacked_plugin(key)) return known;
    // Decoded outside the loader lock: it may take a while, and a plugin
    // being loaded meanwhile must not wait for it.
    const unpacked_payload payload = unpack_payload(parts.payload);
    const std::lock_guard guard(plugin_loader_lock());
    // Checked again under the lock, because another thread may have entered the same key while
    // this one decoded; that plugin is then returned and this decoding is dropped.
    if (auto known = find_unpacked_plugin(key)) return known;
    return keep_unpacked_plugin(unpack_plugin(key, payload.bundle, parts.description));
}

// Saves the package file and records its description with "path_package".
void save_package(std::string_view bytes, mirn::string_map& description, const std::string& key) {
    // Name "a" and version "1" give plugin_folder() + "a_1.plugin". Both have passed
    // check_plain_name before saving is reached.
    const std::string path =
        plugin_folder() + description.at("name") + "_" + description.at("version") + ".plugin";
    write_file_atomically(path, bytes, package_file_mode);
    // Set only after the write succeeded; when it throws, the description gets no "path_package"
    // and nothing is recorded.
    description["path_package"] = path;
    record_plugin_settings(key, description);
}

// Reads the package file at `path` and prepares it; a file that cannot be
// read adds a line to `errors` (unless it is missing and `missing_is_fine`).
prepared_plugin prepare_file(const std::string& path, const std::string& announced_signature,
                             const std::string& announced_key, bool save, bool missing_is_fine,
                             std::string& errors) {
    struct stat status {};
    // Only a missing file counts as fine. Any other stat result falls through to reading, which
    // reports its own errors.
    if (missing_is_fine && ::stat(path.c_str(), &status) != 0 && errno == ENOENT) return {};
    std::string bytes;
    try {
        bytes = read_whole_file(path);
    } catch (const package_error& e) {
        errors += not_used_because(announced_key, e.what());
        return {};
    }
    return prepare_package(bytes, announced_signature, announced_key, save, errors);
}

}  // namespace

prepared_plugin prepare_package(std::string_view bytes, const std::string& announced_signature,
                                const std::string& announced_key, bool save, std::string& errors) {
    prepared_plugin result;
    package_parts parts;
    try {
        // On a parse failure, failure keeps its default not_unpacked and the description stays
        // empty.
        parts = read_package(bytes);
    } catch (const package_error& e) {
        errors += not_used_because(announced_key, e.what());
        return result;
    }
    result.description = parts.description;
    const std::string key = package_key(parts.description);
    // When the package says "a_2" but "a_1" was announced, the lines name it "a_2(a_1)".
    const std::string key_text = key == announced_key ? key : key + "(" + announced_key + ")";
    const auto signature = parts.description.find("signature");
    // A description without "signature" compares as "", so it matches only an empty announced
    // signature. This comparison runs before the cryptographic verification.
    if ((signature == parts.description.end() ? "" : signature->second) != announced_signature) {
        errors += plugin_line(key_text, "not used due to mismatch in signature.");
        result.failure = prepare_failure::signature_mismatch;
        return result;
    }
    try {
        verify_package_signature(parts.description, parts.payload, trusted_signing_keys());
    } catch (const package_error& e) {
        // The detailed reason goes only to the log; errors gets a fixed line.
        mirn::log(plugin_log, "package " + mirn::loggable(key_text) + ": " + e.what());
        errors += plugin_line(key_text, "not used due to invalid signature.");
        result.failure = prepare_failure::invalid_signature;
        return result;
    }
    // Even with a valid signature, a package whose name and version differ from the announced
    // entry is refused as a mismatch.
    if (key != announced_key) {
        errors += not_used_because(key_text, "its name and version are not the announced ones");
        result.failure = prepare_failure::signature_mismatch;
        return result;
    }
    try {
        check_plain_name(parts.description.at("name"), "the plugin name");
        check_plain_name(parts.description.at("version"), "the plugin version");
        result.extracted = unpacked_plugin(key, parts);
    } catch (const package_error& e) {
        errors += not_used_because(key_text, e.what());
        return result;
    }
    // Set only after extracted is set. A later save failure adds a line but keeps the plugin
    // usable.
    result.failure = prepare_failure::none;
    if (save) {
        try {
            save_package(bytes, result.description, key);
        } catch (const package_error& e) {
            errors += plugin_line(key_text, std::string("not saved: ") + e.what() + ".");
        }
    }
    return result;
}

prepared_plugin check_local_package(const std::string& name, const std::string& announced_key,
                                    const std::string& announced_signature,
                                    const std::string& package_path) {
    std::string errors;
    prepared_plugin result;
    // With no recorded path, the result keeps its default failure, so the fallback below runs.
    if (!package_path.empty()) {
        result = prepare_file(package_path, announced_signature, announced_key, false, false,
                              errors);
    }
    // The fallback runs after any failure of the recorded file, a signature mismatch included.
    if (result.failure != prepare_failure::none) {
        try {
            // The name is checked before it becomes part of a file path. A refused name, or any
            // other exception here, is caught below and reported like other errors.
            check_plain_name(name, "the plugin name");
            // A missing bundled file adds no error line. A found one is saved into the plugin
            // folder and recorded.
            result = prepare_file(sys::program_folder() + name + "_linux.plugin",
                                  announced_signature, announced_key, true, true, errors);
        } catch (const std::exception& e) {
            errors += not_used_because(announced_key, e.what());
        }
    }
    if (!errors.empty()) {
        mirn::log(plugin_log, "checker error for plugin " + name + " error :" + errors);
    }
    return result;
}

std::string recorded_package_path(const std::string& entry_key) {
    const mirn::string_map record = recorded_plugin_settings(entry_key);
    const auto path = record.find("path_package");
    // A record without the entry gives "", the same as no recorded package.
    return path == record.end() ? "" : path->second;
}

}  // namespace qor
