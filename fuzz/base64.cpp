// Fuzzes Base64: decoding any text either succeeds or throws the decode
// error, leaving the text unchanged; encoding any bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base64.h"
#include "core/exception.h"
#include "fuzz/fuzz_check.h"

using qor_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string text = input;
    try {
        xstd::decode_base64(text);
        check(text.size() <= input.size() / 4 * 3);
    } catch (const xstd::exception& e) {
        check(e.message == "Decode error" && text == input);
    }

    std::string round_trip = xstd::encode_base64(input);
    check(round_trip.size() % 4 == 0);
    check(xstd::decode_base64(round_trip) == input);
    return 0;
}
