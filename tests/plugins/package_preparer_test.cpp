// Preparing packages: the refusal lines, saving through a rename, the
// "Plugins" settings record and the local package check.
#include "plugins/package_preparer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "package_test_support.h"
#include "platform/sys/program_file.h"
#include "plugins/package/package_format.h"
#include "plugins/plugin_extracted.h"
#include "plugins/plugin_settings.h"
#include "plugins/trusted_keys.h"
#include "plugins/unpacked_plugins.h"

namespace {

namespace fs = std::filesystem;
using plugin_test::file_text;
using plugin_test::plugin_sandbox;
using plugin_test::signature_of;
using plugin_test::write_file;
using plugin_test::tree_of;
using qor::prepare_failure;
using strings = std::vector<std::string>;

// The log lines of the plugin category while the object lives.
class plugin_log_lines {
public:
    // collect is a plain function passed by address, so the collected lines and their lock are
    // static and shared by every instance.
    plugin_log_lines() { mirn::set_debug_callback(&collect); }
    // The callback is unhooked before the list is cleared, so no line can arrive after clearing
    // and the next instance starts empty.
    ~plugin_log_lines() {
        mirn::set_debug_callback(nullptr);
        const std::lock_guard guard(lock());
        lines().clear();
    }
    strings taken() const {
        const std::lock_guard guard(lock());
        return lines();
    }

private:
    // The mutex keeps the callback from adding a line while taken() copies the list.
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static strings& lines() {
        static strings collected;
        return collected;
    }
    static void collect(const char* message) {
        const std::string text = message;
        // Only lines of the plugin category are kept, so log output from other categories cannot
        // disturb the expected lists.
        if (!text.starts_with("plugins: ")) return;
        const std::lock_guard guard(lock());
        lines().push_back(text);
    }
};

// Each test gets a fresh sandbox and the same package, demo version 1.0 with one library file.
// signature_ is that package's correct signature.
class PackagePreparer : public ::testing::Test {
protected:
    plugin_sandbox sandbox_;
    const std::string package_ =
        plugin_test::make_package("demo", "1.0", {{"libdemo.so", "library"}});
    const std::string signature_ = signature_of(package_);
};

TEST_F(PackagePreparer, RefusalsAppendTheirLineAndGiveTheirResult) {
    std::string tampered = package_;
    // Flipping one bit of the last byte changes the payload while the description, and so the key,
    // stays as it was.
    tampered.back() = static_cast<char>(tampered.back() ^ 0x10);
    std::string unsigned_package = package_;
    const std::size_t line = unsigned_package.find("signature=");
    // The whole "signature=" line is erased, newline included, leaving a package with no
    // signature.
    unsigned_package.erase(line, unsigned_package.find('\n', line) - line + 1);
    struct refusal_case {
        const char* what;
        std::string bytes;
        std::string announced_signature;
        std::string announced_key;
        prepare_failure failure;
        std::string line;
    };
    // When the announced key differs from the package's own, the line shows both keys as
    // "demo_1.0(demo_0.9)". If both the signature and the key are wrong, the signature line is the
    // one given. The other-version line appears only when the signature is good.
    const refusal_case cases[] = {
        {"another signature announced", package_, "c2ln", "demo_1.0",
         prepare_failure::signature_mismatch,
         "Plugin \"demo_1.0\" not used due to mismatch in signature.\r\n"},
        {"another signature and key announced", package_, "c2ln", "demo_0.9",
         prepare_failure::signature_mismatch,
         "Plugin \"demo_1.0(demo_0.9)\" not used due to mismatch in signature.\r\n"},
        {"a changed payload", tampered, signature_, "demo_1.0", prepare_failure::invalid_signature,
         "Plugin \"demo_1.0\" not used due to invalid signature.\r\n"},
        {"no signature, none announced", unsigned_package, "", "demo_1.0",
         prepare_failure::invalid_signature,
         "Plugin \"demo_1.0\" not used due to invalid signature.\r\n"},
        {"a good package of another version", package_, signature_, "demo_0.9",
         prepare_failure::signature_mismatch,
         "Plugin \"demo_1.0(demo_0.9)\" not used: its name and version are not the announced "
         "ones.\r\n"},
        {"no package", "name=demo", "", "demo_1.0", prepare_failure::not_unpacked,
         "Plugin \"demo_1.0\" not used: no zero byte ends the description: not a plugin "
         "package.\r\n"},
    };
    for (const refusal_case& c : cases) {
        // errors starts non-empty to show that each refusal appends its line and keeps what was
        // already there.
        std::string errors = "earlier line\r\n";
        const qor::prepared_plugin result =
            qor::prepare_package(c.bytes, c.announced_signature, c.announced_key, true, errors);
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_EQ(result.extracted, nullptr) << c.what;
        EXPECT_EQ(errors, "earlier line\r\n" + c.line) << c.what;
    }
    // Once all rows have run, nothing has been written under the sandbox and no path has been
    // recorded.
    EXPECT_EQ(tree_of(sandbox_.root()), strings{}) << "a refused package is neither unpacked nor saved";
    EXPECT_EQ(qor::recorded_package_path("demo_1.0"), "");
}

TEST_F(PackagePreparer, APackageWithoutItsLibraryIsNotUnpacked) {
    // The description names the library "demo.plugin", but the bundle holds only libdemo.so, so no
    // file matches and nothing is unpacked.
    const std::string package = plugin_test::signed_package(
        {{"name", "demo"}, {"version", "1.0"}, {"lib", "demo.plugin"}},
        qor::write_bundle({"demo", {{"libdemo.so", "x"}}}));
    std::string errors;
    const auto result = qor::prepare_package(package, signature_of(package), "demo_1.0", true, errors);
    EXPECT_EQ(result.failure, prepare_failure::not_unpacked);
    EXPECT_EQ(errors,
              "Plugin \"demo_1.0\" not used: no file of the bundle is the library (a name ending "
              "in \"demo.plugin\").\r\n");
    EXPECT_EQ(tree_of(sandbox_.root()), strings{});
}

TEST_F(PackagePreparer, SavingWritesThroughARenameAndRecordsTheDescription) {
    std::string errors;
    const auto result = qor::prepare_package(package_, signature_, "demo_1.0", true, errors);
    ASSERT_EQ(result.failure, prepare_failure::none) << errors;
    // The file is saved under its key with a ".plugin" ending. The listing holding only that name
    // shows that no temporary file stays beside it.
    const fs::path saved = sandbox_.plugin_folder() / "demo_1.0.plugin";
    EXPECT_EQ(file_text(saved), package_);
    EXPECT_EQ(tree_of(sandbox_.plugin_folder()), strings{"demo_1.0.plugin"});
    EXPECT_EQ(qor::recorded_package_path("demo_1.0"), saved.string());
    // The returned description is the package's own plus path_package, set to the saved path.
    mirn::string_map expected = qor::read_package(package_).description;
    expected["path_package"] = saved.string();
    EXPECT_EQ(result.description, expected);
    // The record is the packet-encoded map in the section "Plugins", without the folder.
    mirn::packet record = mirn::read_setting("Plugins", "demo_1.0", true);
    EXPECT_EQ(mirn::pop<mirn::string_map>(record), expected);
    EXPECT_TRUE(record.empty());

    // A newer build of the same version replaces the file whole.
    const std::string rebuilt =
        plugin_test::make_package("demo", "1.0", {{"libdemo.so", "library"}}, {{"auto_dl", "1"}});
    // errors carries over from the first call, so the final empty check covers both saves.
    qor::prepare_package(rebuilt, signature_of(rebuilt), "demo_1.0", true, errors);
    EXPECT_EQ(file_text(saved), rebuilt);
    EXPECT_EQ(tree_of(sandbox_.plugin_folder()), strings{"demo_1.0.plugin"});
    // auto_dl exists only in the rebuilt description, so reading it back shows the record was
    // rewritten along with the file.
    EXPECT_EQ(qor::recorded_plugin_settings("demo_1.0").at("auto_dl"), "1");
    EXPECT_EQ(errors, "");
}

TEST_F(PackagePreparer, AFailedSaveLeavesNoPartOfTheFileAndKeepsThePlugin) {
    // A folder where the file should go makes the rename fail.
    fs::create_directories(sandbox_.plugin_folder() / "demo_1.0.plugin" / "in_the_way");
    std::string errors;
    const auto result = qor::prepare_package(package_, signature_, "demo_1.0", true, errors);
    // A failed save is only reported: the plugin is still prepared, with failure none and an
    // extracted result.
    EXPECT_EQ(result.failure, prepare_failure::none);
    EXPECT_NE(result.extracted, nullptr);
    EXPECT_TRUE(errors.starts_with("Plugin \"demo_1.0\" not saved: cannot rename to '")) << errors;
    EXPECT_TRUE(errors.ends_with(".\r\n")) << errors;
    EXPECT_EQ(tree_of(sandbox_.plugin_folder()), strings{}) << "no temporary file is left";
    EXPECT_EQ(qor::recorded_package_path("demo_1.0"), "");
}

TEST_F(PackagePreparer, TheLocalCheckTakesTheRecordedFileElseTheOneBesideTheProgram) {
    const fs::path beside = sys::program_folder() + "demo_linux.plugin";
    // Stopping here keeps the test from overwriting or removing a package that already sits beside
    // the program.
    ASSERT_FALSE(fs::exists(beside));
    const fs::path recorded = sandbox_.outside() / "recorded.plugin";
    write_file(recorded, package_);
    plugin_log_lines log;

    // The recorded file is good: it is used, nothing is saved.
    auto result = qor::check_local_package("demo", "demo_1.0", signature_, recorded.string());
    EXPECT_EQ(result.failure, prepare_failure::none);
    EXPECT_FALSE(fs::exists(sandbox_.plugin_folder() / "demo_1.0.plugin"));
    // A good recorded file produces no log line.
    EXPECT_EQ(log.taken(), strings{});

    // The recorded file is damaged: the package beside the program is used and saved.
    std::string damaged = package_;
    damaged.back() ^= 0x01;
    write_file(recorded, damaged);
    // Forgets what the first check unpacked, so the second check has to work from the files again.
    qor::forget_unpacked_plugins();
    write_file(beside, package_);
    result = qor::check_local_package("demo", "demo_1.0", signature_, recorded.string());
    // The file is removed right after the call, so no package stays beside the program for other
    // tests.
    fs::remove(beside);
    EXPECT_EQ(result.failure, prepare_failure::none);
    EXPECT_EQ(file_text(sandbox_.plugin_folder() / "demo_1.0.plugin"), package_);
    EXPECT_EQ(qor::recorded_package_path("demo_1.0"),
              (sandbox_.plugin_folder() / "demo_1.0.plugin").string());
    // The first expected line names how many keys are trusted, so it is built from their count
    // rather than fixed.
    const std::string key_count = std::to_string(qor::trusted_signing_keys().size());
    // The damaged recorded file gives two lines: the failed signature check and the checker's
    // refusal. The good file beside the program, which is then used and saved, adds none.
    EXPECT_EQ(log.taken(), (strings{"plugins: package demo_1.0: the signature does not match the "
                                    "package under any of the " + key_count + " trusted keys",
                                    "plugins: checker error for plugin demo error :Plugin "
                                    "\"demo_1.0\" not used due to invalid signature."}));
}

TEST_F(PackagePreparer, TheLocalCheckWithNothingUsableSaysWhy) {
    // A name of its own: the test above puts a package of "demo" beside the
    // program, and ctest may run both at once.
    ASSERT_FALSE(fs::exists(sys::program_folder() + "absent_linux.plugin"));
    plugin_log_lines log;
    const std::string missing = (sandbox_.outside() / "gone.plugin").string();
    // Neither the recorded path nor a package beside the program exists, so the result is
    // not_unpacked and the log reports the failed open of the recorded path.
    const auto result = qor::check_local_package("absent", "absent_1.0", "c2ln", missing);
    EXPECT_EQ(result.failure, prepare_failure::not_unpacked);
    EXPECT_EQ(log.taken(),
              strings{"plugins: checker error for plugin absent error :Plugin \"absent_1.0\" not "
                      "used: cannot open '" + missing + "': No such file or directory."});
}

}  // namespace
