/*
 * Builds a package file. It checks the description pairs and file names, packs the files into a
 * bundle and LZMA-encodes it. It then signs the description together with the payload. The output
 * is the description text, a zero byte and the payload.
 */
#include "plugins/package/package_builder.h"

#include <set>

#include "core/text.h"
#include "plugins/package/bundle_names.h"
#include "plugins/package/lzma_encoder.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"
#include "plugins/package/package_signature.h"

namespace qor {
namespace {

constexpr std::string_view blanks = " \t\r\n";
const std::set<std::string> reserved_keys = {"name", "version", "lib", "signature"};

// Throws unless the reader gives `text` back as it is.
void check_description_text(const std::string& text, const std::string& what) {
    // The two-character view also searches for the zero byte. read_package ends the description at
    // the first zero byte, splits lines at line feeds and trims blanks, so any of these would
    // change the text on reading.
    if (text.find_first_of(std::string_view("\n\0", 2)) != std::string::npos ||
        xstd::trim(blanks, text) != text) {
        throw package_error(what + " \"" + text +
                            "\" has a line feed, a zero byte or blanks at an end");
    }
}

mirn::string_map description_of(const package_contents& contents) {
    mirn::string_map description;
    for (const auto& [key, value] : contents.extras) {
        if (reserved_keys.contains(key)) {
            throw package_error("the pair \"" + key + "\" is set by the package itself");
        }
        // The reader splits a line at its first "=", so the key "a=b" with the value "c" would
        // come back as the key "a" with the value "b=c".
        if (key.empty() || key.find('=') != std::string::npos) {
            throw package_error("the key \"" + key + "\" is empty or holds \"=\"");
        }
        check_description_text(key, "the key");
        check_description_text(value, "the value of " + key);
        description[key] = value;
    }
    check_plain_name(contents.name, "the name");
    check_plain_name(contents.version, "the version");
    check_description_text(contents.name, "the name");
    check_description_text(contents.version, "the version");
    if (contents.files.empty()) throw package_error("a package needs its library");
    description["name"] = contents.name;
    description["version"] = contents.version;
    // The first file is taken as the library. Its path becomes "lib", which library_index later
    // matches as the ending of a bundle path.
    description["lib"] = contents.files.front().path;
    // "flavor" is not reserved: try_emplace keeps a value given in extras and adds "linux" only
    // when there is none.
    description.try_emplace("flavor", "linux");
    return description;
}

std::string bundle_of(const package_contents& contents) {
    std::set<std::string> names;
    for (const bundle_file& file : contents.files) {
        bundle_path_components(file.path);
        // Two files with the same path are refused here, before the bundle is written.
        if (!names.insert(file.path).second) {
            throw package_error("two files are named \"" + file.path + "\"");
        }
    }
    return write_bundle({contents.name, contents.files});
}

}  // namespace

std::string build_package(const package_contents& contents, const rsa_key& private_key) {
    mirn::string_map description = description_of(contents);
    // The description is checked first, so bad names are refused before any encoding work is done.
    const std::string payload = encode_lzma_payload(bundle_of(contents));
    // The signature is added last; the digest leaves out the "signature" pair, so the written
    // description minus that pair is exactly what was signed.
    description["signature"] = sign_package(description, payload, private_key);
    std::string bytes = description_text(description);
    // This zero byte ends the description for read_package, and matches the zero byte that
    // package_digest hashes between the text and the payload.
    bytes += '\0';
    bytes += payload;
    return bytes;
}

}  // namespace qor
