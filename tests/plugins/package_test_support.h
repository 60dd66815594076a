#pragma once
// Helpers of the plugin package tests: packages signed with the test key
// (the build trusts it through QOR_PLUGIN_TEST_KEY), and a sandbox that
// points the cache, data and settings folders of this process into a
// scratch folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_map_packet.h"
#include "plugins/package/file_bundle.h"
#include "plugins/package/rsa_key.h"

namespace plugin_test {

// The committed test-only key pair.
const qor::rsa_key& test_private_key();
std::string test_public_key_path();

// A package made by the builder (as qor-pack makes it), signed with the
// test key.
std::string make_package(const std::string& name, const std::string& version,
                         const std::vector<qor::bundle_file>& files,
                         const mirn::string_map& extras = {});

// A package of any bundle bytes (even ones the builder refuses), the
// description's pairs signed with the test key over the LZMA payload.
std::string signed_package(mirn::string_map description, const std::string& bundle_bytes);

// The "signature" value of a package's description.
std::string signature_of(const std::string& package);

// Description text, a zero byte and the payload.
std::string assemble(std::string_view description_text, std::string_view payload);

// The description text and payload of package bytes.
struct package_halves {
    std::string description_text;
    std::string payload;
};
package_halves split(const std::string& package);

// A file's bytes ("" when it cannot be read), and a file written whole.
std::string file_text(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Whether /proc/self/maps names anything that contains `text`.
bool maps_mention(const std::string& text);

// The regular files and links below `folder`, as paths relative to it.
std::vector<std::string> tree_of(const std::filesystem::path& folder);

// $XDG_CACHE_HOME, $XDG_DATA_HOME and the settings root of this process in
// a fresh scratch folder; everything restored and removed afterwards, the
// unpacked plugins of the process forgotten.
class plugin_sandbox {
public:
    plugin_sandbox();
    ~plugin_sandbox();
    plugin_sandbox(const plugin_sandbox&) = delete;
    plugin_sandbox& operator=(const plugin_sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The unpack root and plugin folder the sandbox makes the program use.
    std::filesystem::path unpack_root() const { return root_ / "cache" / "ZELT QOR"; }
    std::filesystem::path plugin_folder() const { return root_ / "data" / "ZELT QOR Plugins"; }
    // A folder outside the cache and data folders, for what must stay untouched.
    std::filesystem::path outside() const { return root_ / "outside"; }

private:
    std::filesystem::path root_;
    std::string old_cache_;
    std::string old_data_;
};

}  // namespace plugin_test
