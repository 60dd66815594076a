// Fuzzes the settings file parser: any bytes parse without crashing, and the
// entries read from them survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sys/settings_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirn::sys;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const parsed_settings first = parse_settings(input);
    const parsed_settings second = parse_settings(serialise_settings(first.tree));
    if (!second.problems.empty() || second.tree != first.tree) std::abort();

    std::string bytes;
    if (!unescape_setting_text(escape_setting_text(input), bytes) || bytes != input) std::abort();
    return 0;
}
