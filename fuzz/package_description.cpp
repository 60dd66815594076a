// Feeds arbitrary file heads to the plugin package description parser that
// call 29 uses. Checks: only its own "not key=value" error escapes; every
// key it returns is non-empty and trimmed, and no key or value holds a line
// feed or a zero byte.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "fuzz_check.h"
#include "relay/package_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    try {
        const auto description = relay::parse_package_description(head);
        if (!description) return 0;
        for (const auto& [key, value] : *description) {
            qor_fuzz::check(!key.empty());
            qor_fuzz::check(key.front() != ' ' && key.back() != ' ');
            for (const std::string_view text : {std::string_view(key), std::string_view(value)}) {
                qor_fuzz::check(text.find('\n') == std::string_view::npos);
                qor_fuzz::check(text.find('\0') == std::string_view::npos);
            }
        }
    } catch (const std::invalid_argument&) {
        // Not a package description: the file is left out of the list.
    }
    return 0;
}
