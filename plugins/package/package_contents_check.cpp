/*
 * Checks a package's bytes in order. The description is parsed and the signature verified before
 * the payload is decoded. The bundle is then read and a library file is required. Only the
 * description is returned; the decoded bytes are dropped.
 */
#include "plugins/package/package_contents_check.h"

#include "plugins/package/package_error.h"
#include "plugins/package/package_signature.h"

namespace qor {

std::string library_ending(const mirn::string_map& description) {
    const auto lib = description.find("lib");
    // The "lib" value is a whole path, and matching by its ending still finds that file when the
    // bundle path has more before it.
    return lib != description.end() ? lib->second : ".so";
}

std::optional<std::size_t> library_index(const file_bundle& bundle,
                                         const mirn::string_map& description) {
    const std::string ending = library_ending(description);
    // Counting down makes the first match found the last one in the bundle.
    for (std::size_t i = bundle.files.size(); i-- > 0;) {
        if (bundle.files[i].path.ends_with(ending)) return i;
    }
    return std::nullopt;
}

std::size_t required_library_index(const file_bundle& bundle, const mirn::string_map& description) {
    const std::optional<std::size_t> index = library_index(bundle, description);
    if (!index) {
        throw package_error("no file of the bundle is the library (a name ending in \"" +
                            library_ending(description) + "\")");
    }
    return *index;
}

unpacked_payload unpack_payload(std::string_view payload) {
    decoded_payload decoded = decode_lzma_payload(payload);
    file_bundle bundle = read_bundle(decoded.view());
    // Kept together because the bundle refers into the decoded bytes, which must live as long as
    // it does.
    return {std::move(decoded), std::move(bundle)};
}

mirn::string_map check_package(std::string_view bytes, const std::vector<rsa_key>& keys) {
    package_parts parts = read_package(bytes);
    // Verifying first means that unsigned bytes are never decompressed.
    verify_package_signature(parts.description, parts.payload, keys);
    const unpacked_payload unpacked = unpack_payload(parts.payload);
    required_library_index(unpacked.bundle, parts.description);
    return std::move(parts.description);
}

}  // namespace qor
