/*
 * Reads and writes the description part of a package file. read_package cuts the bytes at the
 * first zero byte and keeps the rest as a view of the payload. It then parses the text line by
 * line through add_line. description_text writes the pairs back out in map order, which the
 * signature text relies on.
 */
#include "plugins/package/package_format.h"

#include "core/settings.h"
#include "core/text.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

constexpr std::string_view blanks = " \t\r\n";

// Adds the pair of one non-empty line; `number` counts from 1.
void add_line(mirn::string_map& description, std::string_view line, int number) {
    // Only the first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        throw package_error("description line " + std::to_string(number) + " has no \"=\"");
    }
    std::string key = xstd::trim(blanks, line.substr(0, equals));
    if (key.empty()) {
        throw package_error("description line " + std::to_string(number) + " has an empty key");
    }
    // try_emplace inserts only a new key, so a repeated key is refused without replacing the first
    // value.
    const auto [at, added] = description.try_emplace(std::move(key));
    if (!added) {
        throw package_error("description line " + std::to_string(number) + " repeats the key \"" +
                            at->first + "\"");
    }
    // Both sides are trimmed: "a = b\r" gives the key "a" and the value "b".
    at->second = xstd::trim(blanks, line.substr(equals + 1));
}

}  // namespace

package_parts read_package(std::string_view bytes) {
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
        throw package_error("no zero byte ends the description: not a plugin package");
    }
    // Checked before parsing, so an oversized description is refused before any line is read.
    if (end > mirn::max_setting_bytes) {
        throw package_error("the description has " + std::to_string(end) + " bytes, more than the " +
                            std::to_string(mirn::max_setting_bytes) + " the settings can keep");
    }
    package_parts parts;
    // A view into `bytes`, which the caller must keep alive for as long as the payload is used.
    parts.payload = bytes.substr(end + 1);
    std::string_view rest = bytes.substr(0, end);
    // The number advances on every line, blank ones too, so messages name the line as it stands in
    // the file.
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t line_end = rest.find('\n');
        const std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
        // Lines made only of blanks, carriage returns included, are skipped.
        if (line.find_first_not_of(blanks) != std::string_view::npos) {
            add_line(parts.description, line, number);
        }
    }
    return parts;
}

std::string description_text(const mirn::string_map& description, std::string_view left_out) {
    std::string text;
    for (const auto& [key, value] : description) {
        // package_signature passes "signature" here to build the text the digest covers.
        if (key == left_out) continue;
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

std::string package_key(const mirn::string_map& description) {
    const auto name = description.find("name");
    const auto version = description.find("version");
    // A description with the name "foo" and the version "1.2" gives "foo_1.2".
    if (name == description.end() || version == description.end()) return "";
    return name->second + "_" + version->second;
}

}  // namespace qor
