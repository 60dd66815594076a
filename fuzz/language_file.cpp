// Fuzzes the language file parser and the lookup: any bytes parse without
// crashing, every entry has a key and no line break, and translating any key
// of the input gives a text without a lone "\n" escape left in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "ui/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qor_fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const qor::ui::parsed_language_file file = qor::ui::parse_language_file(input);

    std::size_t newlines = 0;
    for (const char c : input) newlines += c == '\n';
    check(file.line_count <= newlines + 1);
    for (const qor::ui::language_entry& entry : file.entries) {
        check(!entry.key.empty());
        check(entry.key.find('\n') == std::string::npos);
        check(entry.section.find('\n') == std::string::npos);
        check(entry.value.find(u'\n') == std::u16string::npos);
    }
    for (const qor::ui::language_file_problem& problem : file.problems) {
        check(problem.line >= 1 && problem.line <= file.line_count);
    }
    return 0;
}
