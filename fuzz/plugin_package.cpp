// Feeds arbitrary files to the plugin package reader: the description, the
// LZMA head and, for small announced sizes, the decoder. Checks: only
// package_error escapes; every key is non-empty, trimmed and without a line
// feed or zero byte; the description fits the settings store; a decoded
// payload has exactly the announced size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/settings.h"
#include "fuzz_check.h"
#include "plugins/package/lzma_decoder.h"
#include "plugins/package/lzma_header.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"

namespace {

// Larger announcements are checked up to the head only, to keep runs fast.
constexpr std::uint32_t max_decoded_in_fuzzing = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qor::package_parts parts = qor::read_package(bytes);
        std::size_t text_size = 0;
        for (const auto& [key, value] : parts.description) {
            qor_fuzz::check(!key.empty());
            qor_fuzz::check(key.front() != ' ' && key.back() != ' ');
            for (const std::string_view text : {std::string_view(key), std::string_view(value)}) {
                qor_fuzz::check(text.find('\n') == std::string_view::npos);
                qor_fuzz::check(text.find('\0') == std::string_view::npos);
            }
            text_size += key.size() + value.size() + 2;
        }
        qor_fuzz::check(text_size <= mirn::max_setting_bytes + 1);
        const qor::lzma_header header = qor::read_lzma_header(parts.payload);
        qor_fuzz::check(header.properties < qor::lzma_properties_limit);
        if (header.unpacked_bytes <= max_decoded_in_fuzzing) {
            qor_fuzz::check(qor::decode_lzma_payload(parts.payload).view().size() ==
                            header.unpacked_bytes);
        }
    } catch (const qor::package_error&) {
        // Refused with a reason: what the program reports.
    }
    return 0;
}
