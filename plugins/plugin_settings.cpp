/*
 * Keeps package descriptions as packet-encoded string maps in one settings section, one value per
 * key. Writing checks the encoded size first. Reading turns a missing or unreadable value into an
 * empty map, and logs when a value is unreadable.
 */
#include "plugins/plugin_settings.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/settings.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

constexpr const char* section = "Plugins";
constexpr bool skip_folder = true;

}  // namespace

void record_plugin_settings(const std::string& key, const mirn::string_map& description) {
    mirn::packet record;
    mirn::push(record, description);
    // Too large a record raises package_error before anything is written.
    if (record.size() > mirn::max_setting_bytes) {
        throw package_error("the settings record of " + key + " would have " +
                            std::to_string(record.size()) + " bytes, more than the " +
                            std::to_string(mirn::max_setting_bytes) + " the settings keep");
    }
    mirn::write_setting(section, key, record, false, skip_folder);
}

mirn::string_map recorded_plugin_settings(const std::string& key) {
    mirn::packet record = mirn::read_setting(section, key, skip_folder);
    // Nothing recorded gives an empty map without a log line.
    if (record.empty()) return {};
    try {
        mirn::string_map description = mirn::pop<mirn::string_map>(record);
        // Only a value the pop consumes completely counts; trailing bytes, or a mirn::exception
        // from the pop, fall through to the log.
        if (record.empty()) return description;
    } catch (const mirn::exception&) {
    }
    mirn::log({"plugins"}, "the settings record of " + key + " is not a string map: ignored");
    return {};
}

}  // namespace qor
