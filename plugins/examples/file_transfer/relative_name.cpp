/*
 * Checks a name a peer gives and splits it at each '/' into its components, giving up at the first
 * rule broken, with a text saying which.
 */
#include "plugins/examples/file_transfer/relative_name.h"

namespace file_transfer {
namespace {

// A file name component of Linux file systems.
constexpr std::size_t max_component_bytes = 255;
// Deeper folders than any real tree has.
constexpr std::size_t max_components = 64;

}  // namespace

std::optional<std::vector<std::string>> split_relative_name(const std::string& name,
                                                            std::string& error) {
    if (name.empty()) {
        error = "the name is empty";
        return std::nullopt;
    }
    if (name.front() == '/') {
        error = "the name is an absolute path";
        return std::nullopt;
    }
    for (const char c : name) {
        // The cast keeps bytes of 0x80 and above, as UTF-8 names use, above 0x20, so only ASCII
        // controls and DEL are refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "the name holds a control character";
            return std::nullopt;
        }
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        // For the last component end is npos, which substr takes as "to the end"; "a//b" and "a/"
        // yield an empty part and are refused.
        std::string part = name.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") {
            error = "the name has an empty, \".\" or \"..\" component";
            return std::nullopt;
        }
        if (part.size() > max_component_bytes) {
            error = "a component of the name is longer than 255 bytes";
            return std::nullopt;
        }
        parts.push_back(std::move(part));
        // Counted after the push, so the 65th component fails.
        if (parts.size() > max_components) {
            error = "the name has more than 64 components";
            return std::nullopt;
        }
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace file_transfer
