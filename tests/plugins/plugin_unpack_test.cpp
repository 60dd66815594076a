// Unpacking below the user's cache: the library chosen, names and links
// that must not lead out, the folder lock and the sweep of stale folders.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "package_test_support.h"
#include "plugins/package/file_bundle.h"
#include "plugins/package/package_contents_check.h"
#include "plugins/package/package_format.h"
#include "plugins/package_preparer.h"
#include "plugins/plugin_extracted.h"
#include "plugins/stale_unpack_sweep.h"
#include "plugins/unpacked_files.h"
#include "plugins/unpacked_plugins.h"
#include "plugins/package/package_error.h"
#include "platform/sys/lock_file.h"

namespace {

namespace fs = std::filesystem;
using plugin_test::file_text;
using plugin_test::plugin_sandbox;
using plugin_test::signature_of;
using plugin_test::write_file;
using plugin_test::tree_of;
using strings = std::vector<std::string>;

// Prepares `package` as the server announced it (its own signature and the
// given key), without saving.
qor::prepared_plugin prepare(const std::string& package, const std::string& key,
                             std::string& errors) {
    // The announced signature is computed from these same bytes, so a refusal in the tests using
    // this helper comes from the steps after signature checking.
    return qor::prepare_package(package, signature_of(package), key, false, errors);
}

// Per the cases: without "lib" the last ".so" path wins (1 of a.so, b.so, readme.txt); with "lib"
// only paths ending in that value count, so b.so is skipped, an earlier plugin.bin beats a later
// helper.so, and a lone a.so gives none when lib is plugin.bin.
TEST(LibraryChoice, TheLastFileEndingInTheLibValueOrSoWins) {
    struct choice_case {
        strings paths;
        std::string lib;  // "" for no "lib" pair
        int expected;     // -1 for none
    };
    const choice_case cases[] = {
        {{"a.so", "b.so", "readme.txt"}, "", 1},
        {{"x\\a.so", "b.so", "y\\a.so"}, "a.so", 2},
        {{"plugin.bin", "helper.so"}, "plugin.bin", 0},
        {{"readme.txt"}, "", -1},
        {{"a.so"}, "plugin.bin", -1},
    };
    for (const choice_case& c : cases) {
        // Only paths matter here, so every file's content is empty.
        qor::file_bundle bundle{"demo", {}};
        for (const std::string& path : c.paths) bundle.files.push_back({path, ""});
        mirn::string_map description;
        if (!c.lib.empty()) description["lib"] = c.lib;
        // The result is optional; no match is mapped to -1 to compare with the table.
        const auto index = qor::library_index(bundle, description);
        EXPECT_EQ(index ? static_cast<int>(*index) : -1, c.expected) << c.lib;
    }
}

TEST(PluginUnpack, WritesTheBundleBelowALockedFolderThatGoesWithTheLastReference) {
    plugin_sandbox sandbox;
    std::string errors;
    // Bundle paths use backslashes; the expected tree shows the nested path written as real
    // subfolders.
    const std::string first = plugin_test::make_package(
        "demo", "1.0", {{"libdemo.so", "library"}, {"data\\deep\\table.txt", "rows"}});
    auto one = prepare(first, "demo_1.0", errors);
    ASSERT_EQ(one.failure, qor::prepare_failure::none) << errors;
    // The first version of a root name takes the folder named after it, directly below the unpack
    // root.
    const fs::path folder = sandbox.unpack_root() / "demo";
    EXPECT_EQ(one.extracted->folder(), folder.string());
    EXPECT_EQ(one.extracted->library_path(), (folder / "libdemo.so").string());
    // writeacc.dat is the folder's lock file, created beside the bundle's files.
    EXPECT_EQ(tree_of(folder), (strings{"data/deep/table.txt", "libdemo.so", "writeacc.dat"}));
    EXPECT_EQ(file_text(folder / "data/deep/table.txt"), "rows");
    // The unpack root is exactly 0700, so only its owner can list or enter it.
    EXPECT_EQ(fs::status(sandbox.unpack_root()).permissions(), fs::perms::owner_all);

    // Another version with the same root name takes a sibling folder.
    const std::string second = plugin_test::make_package("demo", "2.0", {{"libdemo.so", "v2"}});
    auto two = prepare(second, "demo_2.0", errors);
    ASSERT_EQ(two.failure, qor::prepare_failure::none) << errors;
    // Only the "demo_" prefix is checked; whatever follows the underscore may vary.
    EXPECT_TRUE(two.extracted->folder().starts_with(folder.string() + "_"));
    EXPECT_EQ(file_text(two.extracted->library_path()), "v2");
    // A second preparation of a key reuses its unpacked plugin.
    EXPECT_EQ(prepare(first, "demo_1.0", errors).extracted, one.extracted);

    // Drops the cache's own references, so the test's handles become the last ones; without this,
    // resetting them would not remove the folders.
    qor::forget_unpacked_plugins();
    // Taken before the reset, since the folder name cannot be asked of a released object.
    const std::string two_folder = two.extracted->folder();
    one.extracted.reset();
    // Dropping the last reference to the first version removes its folder while the second's
    // stays.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(two_folder));
    two.extracted.reset();
    // The unpack root itself outlives its plugins, left empty.
    EXPECT_TRUE(fs::is_empty(sandbox.unpack_root()));
    // errors collected output from all preparations above, and none wrote to it.
    EXPECT_EQ(errors, "");
}

// Each case puts one bad name beside a good file: parent steps, an absolute path, an empty
// component from a doubled backslash, and "."; the whole bundle is refused, good.so included.
TEST(PluginUnpack, NamesThatLeaveTheFolderWriteNothingAnywhere) {
    plugin_sandbox sandbox;
    const std::string outside_file = (sandbox.outside() / "evil.so").string();
    const strings paths = {"..\\evil.so", "..\\..\\outside\\evil.so", "a\\..\\..\\evil.so",
                           outside_file, "sub\\\\evil.so", "."};
    for (const std::string& path : paths) {
        // write_bundle takes names as given, and signed_package signs them, so only the path check
        // can refuse them.
        const std::string bundle =
            qor::write_bundle({"demo", {{"good.so", "fine"}, {path, "evil"}}});
        const std::string package =
            plugin_test::signed_package({{"name", "demo"}, {"version", "1.0"}}, bundle);
        std::string errors;
        const auto result = prepare(package, "demo_1.0", errors);
        EXPECT_EQ(result.failure, qor::prepare_failure::not_unpacked) << path;
        EXPECT_NE(errors.find("Plugin \"demo_1.0\" not used: the bundle path"), std::string::npos)
            << errors;
        // No file is left below the sandbox root, not even the good one written before the bad
        // name was met.
        EXPECT_EQ(tree_of(sandbox.root()), strings{}) << path;
    }
    // The bundle's root name goes through the same check and has its own message.
    const std::string bad_root = qor::write_bundle({"..", {{"evil.so", "evil"}}});
    std::string errors;
    const auto result = prepare(
        plugin_test::signed_package({{"name", "demo"}, {"version", "1.0"}}, bad_root), "demo_1.0",
        errors);
    EXPECT_EQ(result.failure, qor::prepare_failure::not_unpacked);
    EXPECT_NE(errors.find("root name \"..\""), std::string::npos) << errors;
    EXPECT_EQ(tree_of(sandbox.root()), strings{});
}

TEST(PluginUnpack, LinksPlantedInTheUnpackFolderAreNeverFollowed) {
    struct plant_case {
        const char* what;
        strings package_files;
        // Links to plant below the unpack root (as a crashed process might
        // have left them): path -> target name in outside().
        std::vector<std::pair<std::string, std::string>> links;
    };
    // Each case plants one link pointing into outside(): the root folder itself, the library, a
    // subfolder and the lock file.
    const plant_case cases[] = {
        {"the root folder is a link", {"libdemo.so"}, {{"demo", "."}}},
        {"a leftover library is a link", {"libdemo.so"}, {{"demo/libdemo.so", "victim.so"}}},
        {"a leftover folder is a link", {"sub\\data.txt", "libdemo.so"}, {{"demo/sub", "."}}},
        {"the lock file is a link", {"libdemo.so"}, {{"demo/writeacc.dat", "victim.so"}}},
    };
    for (const plant_case& c : cases) {
        // A fresh sandbox per case, so links from one case do not meet the next.
        plugin_sandbox sandbox;
        std::ofstream(sandbox.outside() / "victim.so") << "untouched";
        for (const auto& [link, target] : c.links) {
            // Parent folders are made first so nested link paths such as demo/sub can be created.
            fs::create_directories((sandbox.unpack_root() / link).parent_path());
            fs::create_symlink(sandbox.outside() / target, sandbox.unpack_root() / link);
        }
        std::vector<qor::bundle_file> files;
        for (const std::string& path : c.package_files) files.push_back({path, "payload"});
        std::string errors;
        const auto result =
            prepare(plugin_test::make_package("demo", "1.0", files), "demo_1.0", errors);
        // Preparation still succeeds: planted links do not stop the unpack, which ends with a real
        // folder.
        ASSERT_EQ(result.failure, qor::prepare_failure::none) << c.what << errors;
        // outside() still holds only victim.so, so nothing was written through any link.
        EXPECT_EQ(tree_of(sandbox.outside()), strings{"victim.so"}) << c.what;
        EXPECT_EQ(file_text(sandbox.outside() / "victim.so"), "untouched") << c.what;
        EXPECT_FALSE(fs::is_symlink(result.extracted->folder())) << c.what;
        EXPECT_EQ(file_text(result.extracted->library_path()), "payload") << c.what;
    }
}

// Writes take path components; an existing link is refused whether it is the last component or any
// folder on the way, and so is deeper nesting below a link.
TEST(UnpackedFiles, WritingRefusesLinksOnThePathAndExistingNames) {
    plugin_sandbox sandbox;
    const fs::path folder = sandbox.root() / "folder";
    fs::create_directories(folder);
    std::ofstream(sandbox.outside() / "victim.so") << "untouched";
    fs::create_symlink(sandbox.outside(), folder / "sub");
    fs::create_symlink(sandbox.outside() / "victim.so", folder / "lib.so");
    {
        qor::unpacked_files files(folder.string());
        EXPECT_THROW(files.write({"sub", "data.txt"}, "x"), qor::package_error);
        EXPECT_THROW(files.write({"lib.so"}, "x"), qor::package_error);
        EXPECT_THROW(files.write({"sub", "deeper", "data.txt"}, "x"), qor::package_error);
        // A new subfolder is created as needed, and the full path of the written file is returned.
        EXPECT_EQ(files.write({"new", "data.txt"}, "fine"), (folder / "new" / "data.txt").string());
        EXPECT_EQ(tree_of(sandbox.outside()), strings{"victim.so"});
        EXPECT_EQ(file_text(sandbox.outside() / "victim.so"), "untouched");
    }
    // What it wrote went with it, what it found stayed.
    EXPECT_EQ(tree_of(folder), (strings{"lib.so", "sub"}));
    // The destructor removed the folder it created and left the links it found; tree_of lists sub
    // as one entry, so it did not follow that link either.
    EXPECT_FALSE(fs::exists(folder / "new"));
}

TEST(PluginUnpack, TheSweepRemovesFoldersOfEndedProcessesAndKeepsLiveOnes) {
    plugin_sandbox sandbox;
    std::string errors;
    // This folder stays locked by the prepared plugin held until the test ends.
    const auto live = prepare(plugin_test::make_package("live", "1.0", {{"liblive.so", "x"}}),
                              "live_1.0", errors);
    ASSERT_EQ(live.failure, qor::prepare_failure::none) << errors;
    std::ofstream(sandbox.outside() / "keep.txt") << "kept";
    // A folder whose process crashed: its lock file is there but nobody holds it.
    const fs::path dead = sandbox.unpack_root() / "dead";
    fs::create_directories(dead / "sub");
    // An empty lock file that no one has acquired.
    std::ofstream(dead / "writeacc.dat");
    std::ofstream(dead / "sub" / "lib.so") << "old";
    // Links inside the dead folder point outside; removing the folder must delete the links
    // without touching their targets.
    fs::create_symlink(sandbox.outside() / "keep.txt", dead / "link_to_file");
    fs::create_symlink(sandbox.outside(), dead / "sub" / "link_to_folder");
    // A folder left without its lock file.
    fs::create_directories(sandbox.unpack_root() / "unlocked");
    // A folder held by another holder in this process is live too.
    fs::create_directories(sandbox.unpack_root() / "held");
    int error = 0;
    // A lock taken by a separate holder in this same process; error receives a code on failure.
    auto held = sys::lock_file::acquire((sandbox.unpack_root() / "held" / "writeacc.dat").string(), error);
    ASSERT_TRUE(held);
    // A link in the root is not a folder of ours.
    fs::create_symlink(sandbox.outside(), sandbox.unpack_root() / "linked");

    // Exactly two removals: dead and unlocked; the live, held and linked entries are kept.
    EXPECT_EQ(qor::sweep_stale_unpack_folders(), 2u);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(sandbox.unpack_root() / "unlocked"));
    EXPECT_EQ(tree_of(live.extracted->folder()), (strings{"liblive.so", "writeacc.dat"}));
    EXPECT_TRUE(fs::exists(sandbox.unpack_root() / "held" / "writeacc.dat"));
    // The link in the root survives as a link, neither removed nor followed.
    EXPECT_TRUE(fs::is_symlink(sandbox.unpack_root() / "linked"));
    EXPECT_EQ(tree_of(sandbox.outside()), strings{"keep.txt"});
    EXPECT_EQ(file_text(sandbox.outside() / "keep.txt"), "kept");
}

TEST(PluginUnpack, NoLibraryOfARefusedPackageIsEverMapped) {
    plugin_sandbox sandbox;
    // A real shared library, so the good package at the end can be loaded with dlopen.
    const std::string library = file_text(QOR_SAMPLE_LIBRARY);
    ASSERT_FALSE(library.empty());
    const std::string good = plugin_test::make_package("sample", "1.0", {{"libsample.so", library}});
    const std::string signature = signature_of(good);
    // The first zero byte ends the description, so the payload starts one byte later.
    const std::size_t payload_start = good.find('\0') + 1;
    struct refused_case {
        const char* what;
        std::string bytes;
        std::string announced_signature;
    };
    std::string flipped_payload = good;
    // Flips the low bit of payload byte 100; a real library is far longer than that.
    flipped_payload[payload_start + 100] ^= 0x01;
    std::string flipped_value = good;
    // Offset 10 of "version=1.0" is the final '0', so the version becomes 1.1 while the length
    // stays the same.
    flipped_value[good.find("version=1.0") + 10] = '1';
    const refused_case cases[] = {
        {"a flipped payload byte", flipped_payload, signature},
        {"a flipped description byte", flipped_value, signature},
        {"another signature announced", good, signature.substr(4) + signature.substr(0, 4)},
    };
    for (const refused_case& c : cases) {
        std::string errors;
        const auto result = qor::prepare_package(c.bytes, c.announced_signature, "sample_1.0",
                                                 false, errors);
        EXPECT_NE(result.failure, qor::prepare_failure::none) << c.what;
        EXPECT_EQ(result.extracted, nullptr) << c.what;
        EXPECT_EQ(tree_of(sandbox.root()), strings{}) << c.what;
        // None of the three refused packages left anything mapped from the sandbox in this
        // process.
        EXPECT_FALSE(plugin_test::maps_mention(sandbox.root().string())) << c.what;
    }
    // The check of the check: the good package's library does show up once loaded.
    std::string errors;
    const auto result = qor::prepare_package(good, signature, "sample_1.0", false, errors);
    ASSERT_EQ(result.failure, qor::prepare_failure::none) << errors;
    // RTLD_NOW resolves every symbol during the call, so a library that loads is fully mapped.
    void* handle = ::dlopen(result.extracted->library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // Shows that the helper does see a mapped library, which gives the negative results above
    // their meaning.
    EXPECT_TRUE(plugin_test::maps_mention(sandbox.root().string()));
    ::dlclose(handle);
}

}  // namespace
