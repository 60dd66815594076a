// Fuzzes the UTF-8 / UTF-16 conversions: decoding never fails, its output
// re-encodes to valid UTF-8 that decodes to the same text, and any UTF-16
// input encodes to UTF-8 that is stable from the first round trip on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utf.h"
#include "fuzz/fuzz_check.h"

using qor_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string wide = xstd::utf8_to_wide(bytes);
    const std::string encoded = xstd::wide_to_utf8(wide);
    check(xstd::utf8_to_wide(encoded) == wide);
    check(xstd::wide_to_utf8(xstd::utf8_to_wide(encoded)) == encoded);

    // The same bytes read as UTF-16 units, unpaired surrogates included.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    const std::string from_units = xstd::wide_to_utf8(units);
    const std::u16string decoded = xstd::utf8_to_wide(from_units);
    check(xstd::utf8_to_wide(xstd::wide_to_utf8(decoded)) == decoded);
    return 0;
}
