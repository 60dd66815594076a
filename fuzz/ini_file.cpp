// Fuzzes the INI reader: any bytes parse without crashing; every section and
// key it reports can be read back, and a missing key gives its default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/sys/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qor_fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const sys::ini_file file = sys::ini_file::parse(input);

    check(file.problems().size() <= sys::ini_file::max_kept_problems);
    check(file.problem_count() >= file.problems().size());
    for (const std::string& section : file.section_names()) {
        check(file.has_section(section));
        for (const std::string& key : file.key_names(section)) {
            check(file.has_key(section, key));
            const std::string value = file.read_string(section, key, "default");
            check(value.find('\n') == std::string::npos);
            file.read_int(section, key, 7);
        }
        check(file.read_string(section, "\n no such key", "fallback  ") == "fallback");
        check(file.read_int(section, "\n no such key", -3) == -3);
    }
    // The input's own first line as section and key names must not upset the lookup.
    const std::string_view first = input.substr(0, input.find('\n'));
    file.read_string(first, first, first);
    return 0;
}
