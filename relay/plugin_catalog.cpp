/*
 * Builds the plugin list. Each entry of the package folder, in sorted order, is resolved with
 * package_file, its head is parsed as a package description, and it is kept only when signed. Kept
 * descriptions get size and download_ticket set. Refusals of links, unparsable or missing heads,
 * missing signatures and unreadable sizes are logged through skip.
 */
#include "relay/plugin_catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/log.h"
#include "relay/download_sender.h"
#include "relay/package_file.h"
#include "relay/package_description.h"

namespace relay {
namespace {

void skip(const std::filesystem::path& file, const std::string& why) {
    mirn::log({"relay"}, "plugin list: " + file.string() + " left out: " + why);
}

std::string head_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads at most max_package_description bytes and then shrinks to what was read. A shorter
    // file gives a shorter head, and one that could not be opened gives an empty head.
    std::string head(max_package_description, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

}  // namespace

std::vector<mirn::string_map> read_plugin_catalog(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A folder that cannot be opened sets error, so the loop body never runs and the result is
    // empty.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<mirn::string_map> descriptions;
    for (const auto& listed : files) {
        const std::string name = listed.filename().string();
        const auto file = package_file(folder, name);
        if (!file) {
            // Only links are logged; other entries that package_file refuses, such as subfolders,
            // are dropped silently.
            if (std::filesystem::is_symlink(listed, error)) {
                skip(listed, "a link that leads out of the folder or to no file");
            }
            continue;
        }
        std::optional<mirn::string_map> description;
        try {
            description = parse_package_description(head_of(*file));
        } catch (const std::invalid_argument& e) {
            skip(listed, e.what());
            continue;
        }
        if (!description) {
            skip(listed, "no package description within its first " +
                           std::to_string(max_package_description) + " bytes");
            continue;
        }
        const auto signature = description->find("signature");
        if (signature == description->end() || signature->second.empty()) {
            skip(listed, "not signed");
            continue;
        }
        const auto size = std::filesystem::file_size(*file, error);
        if (error) {
            skip(listed, error.message());
            continue;
        }
        (*description)["size"] = std::to_string(size);
        (*description)["download_ticket"] = name;
        descriptions.push_back(std::move(*description));
    }
    return descriptions;
}

mirn::packet plugin_list_results(const std::vector<mirn::string_map>& descriptions) {
    mirn::packet results;
    // For [A, B] the pushes are B, then A, then 2, which gives the pop order the header describes.
    for (auto it = descriptions.rbegin(); it != descriptions.rend(); ++it) mirn::push(results, *it);
    mirn::push(results, static_cast<std::uint32_t>(descriptions.size()));
    return results;
}

}  // namespace relay
