// Feeds arbitrary bytes to the file bundle reader. Checks: only
// package_error escapes; the root is one plain name; every path splits into
// components that are neither empty, "." nor ".."; and a bundle that reads
// is written back to exactly the same bytes (nothing skipped or invented).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "plugins/package/bundle_names.h"
#include "plugins/package/file_bundle.h"
#include "plugins/package/package_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qor::file_bundle bundle = qor::read_bundle(bytes);
        qor_fuzz::check(!bundle.root.empty() && bundle.root != "." && bundle.root != "..");
        qor_fuzz::check(bundle.root.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
        for (const qor::bundle_file& file : bundle.files) {
            for (const std::string& component : qor::bundle_path_components(file.path)) {
                qor_fuzz::check(!component.empty() && component != "." && component != "..");
            }
        }
        qor_fuzz::check(qor::write_bundle(bundle) == bytes);
    } catch (const qor::package_error&) {
        // Refused with a reason.
    }
    return 0;
}
