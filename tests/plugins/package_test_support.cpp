/*
 * Builds signed test packages and redirects where the program under test keeps its files. Packages
 * come from the library's builder or signer, always using the test private key, which is read from
 * the test data folder once per process; assemble and split join and cut the bytes at the single
 * zero byte between description and payload. plugin_sandbox saves $XDG_CACHE_HOME and
 * $XDG_DATA_HOME, points them and the settings root into a new temporary folder, and puts
 * everything back in its destructor. A sandbox must exist before the code under test reads those
 * locations.
 */
#include "package_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "plugins/package/lzma_encoder.h"
#include "plugins/package/package_builder.h"
#include "plugins/package/package_format.h"
#include "plugins/package/package_signature.h"
#include "plugins/unpacked_plugins.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both come back as "", and restore then unsets both.
    return value ? value : "";
}

void restore(const char* name, const std::string& value) {
    if (value.empty()) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value.c_str(), 1);
    }
}

}  // namespace

// A file that cannot be opened yields "", because its stream buffer gives no characters.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const qor::rsa_key& test_private_key() {
    // A function-local static, read and parsed on the first call only; later calls return the same
    // object.
    static const qor::rsa_key key =
        qor::rsa_key::from_pem(file_text(QOR_TEST_DATA_DIR "/plugin_test_private.pem"), true);
    return key;
}

std::string test_public_key_path() { return QOR_TEST_DATA_DIR "/plugin_test_public.pem"; }

std::string make_package(const std::string& name, const std::string& version,
                         const std::vector<qor::bundle_file>& files,
                         const mirn::string_map& extras) {
    return qor::build_package({name, version, files, extras}, test_private_key());
}

std::string signed_package(mirn::string_map description, const std::string& bundle_bytes) {
    const std::string payload = qor::encode_lzma_payload(bundle_bytes);
    // The payload is encoded first because the signature is computed over the description's pairs
    // together with that payload; any "signature" value passed in is overwritten.
    description["signature"] = qor::sign_package(description, payload, test_private_key());
    return assemble(qor::description_text(description), payload);
}

std::string signature_of(const std::string& package) {
    // at() throws std::out_of_range when the description has no "signature" pair.
    return qor::read_package(package).description.at("signature");
}

std::string assemble(std::string_view description_text, std::string_view payload) {
    std::string bytes(description_text);
    bytes += '\0';
    bytes += payload;
    return bytes;
}

package_halves split(const std::string& package) {
    // Cuts at the first zero byte only, so zero bytes inside the payload stay in the payload.
    const std::size_t zero = package.find('\0');
    return {package.substr(0, zero), package.substr(zero + 1)};
}

bool maps_mention(const std::string& text) {
    // Reads the Linux per-process mapping list, so this is true while some mapped file's path
    // contains `text`.
    return file_text("/proc/self/maps").find(text) != std::string::npos;
}

std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so the is_symlink test is what keeps a link to a directory
        // in the list; errors are ignored so unreadable entries are skipped rather than thrown.
        if (!it->is_directory(ignored) || it->is_symlink(ignored)) {
            found.push_back(it->path().lexically_relative(folder).string());
        }
    }
    // Sorted, so results compare equal whatever order the iterator walked in.
    std::sort(found.begin(), found.end());
    return found;
}

plugin_sandbox::plugin_sandbox()
    : old_cache_(environment("XDG_CACHE_HOME")), old_data_(environment("XDG_DATA_HOME")) {
    // The process id and a per-process counter give each sandbox its own folder; remove_all clears
    // anything left from an earlier process with the same id.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("qor_plugins_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(outside());
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    mirn::set_settings_root((root_ / "config").string());
}

plugin_sandbox::~plugin_sandbox() {
    // Unpacked plugins are forgotten before the settings root and environment are put back and the
    // folder removed; error_code keeps remove_all from throwing out of the destructor.
    qor::forget_unpacked_plugins();
    mirn::set_settings_root("");
    restore("XDG_CACHE_HOME", old_cache_);
    restore("XDG_DATA_HOME", old_data_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

}  // namespace plugin_test
