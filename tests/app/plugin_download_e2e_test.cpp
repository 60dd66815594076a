// Plugin packages between the real relay and the real programs: both sides
// start with empty plugin folders, download what the relay offers, verify
// and unpack it and keep the package, so that a restart downloads nothing;
// a tampered package is refused with its reason and the session goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/session_pair.h"
#include "tests/plugins/command_run.h"

namespace {

using qor_test::occurrences;
using qor_test::program_folder;
using qor_test::session_pair;
using relay_test::relay_process;

// Packs `files` (the first is the library) with qor-pack, as an operator does.
void pack(const std::string& name, const std::filesystem::path& out,
          const std::vector<std::string>& files) {
    std::vector<std::string> command{QOR_PACK_BINARY, "build", "--key",
                                     std::string(QOR_TEST_DATA_DIR) + "/plugin_test_private.pem",
                                     "--name", name, "--version", "1.0", "--set", "auto_dl=true",
                                     "--out", out.string()};
    command.insert(command.end(), files.begin(), files.end());
    const auto result = plugin_test::run_command(command);
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const std::filesystem::path& path) { return qor_test::read_file(path.string()); }

std::filesystem::path plugin_folder(const program_folder& side) {
    return std::filesystem::path(side.path()) / "data" / "ZELT QOR Plugins";
}
std::filesystem::path unpack_root(const program_folder& side) {
    return std::filesystem::path(side.path()) / "cache" / "ZELT QOR";
}

bool nothing_unpacked(const program_folder& side) {
    std::error_code ignored;
    return std::filesystem::is_empty(unpack_root(side), ignored) ||
           !std::filesystem::exists(unpack_root(side));
}

void end_session(session_pair& pair) {
    ::kill(pair.desk().pid(), SIGTERM);
    EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
}

TEST(PluginDownloadEndToEnd, BothSidesDownloadVerifyUnpackAndKeepPackages) {
    relay_process relay("admin_port = 0\n");
    qor_test::scratch_directory work("plugin_work");
    const auto& folder = work.path();
    std::string library;
    for (int i = 0; library.size() < 300'000; ++i) library += std::to_string(i * 7919) + ";";
    write_file(folder / "libtool.so", library);
    write_file(folder / "tool.txt", "what the tool needs");
    const auto package = relay.package_folder() / "tool_1.0.plugin";
    pack("tool", package, {(folder / "libtool.so").string(), (folder / "tool.txt").string()});
    // A second package with one byte of its payload changed on the relay.
    write_file(folder / "libbroken.so", "broken");
    const auto broken = relay.package_folder() / "broken_1.0.plugin";
    pack("broken", broken, {(folder / "libbroken.so").string()});
    std::string broken_bytes = contents(broken);
    broken_bytes[broken_bytes.size() - 3] ^= 0x01;
    write_file(broken.string(), broken_bytes);

    session_pair pair(qor_test::local(relay.port()));
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}));
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        ASSERT_TRUE(side->wait_for_log("prepared plugin tool_1.0")) << pair.diagnostics();
        EXPECT_EQ(contents(plugin_folder(*side) / "tool_1.0.plugin"), contents(package));
        EXPECT_EQ(contents(unpack_root(*side) / "tool" / "libtool.so"), library);
        EXPECT_EQ(contents(unpack_root(*side) / "tool" / "tool.txt"), "what the tool needs");
        // The tampered package: refused with its reason, never kept.
        EXPECT_TRUE(side->wait_for_log(
            "Plugin \"broken_1.0\" not used due to invalid signature."))
            << pair.diagnostics();
        EXPECT_FALSE(std::filesystem::exists(plugin_folder(*side) / "broken_1.0.plugin"));
    }
    // The client told the desk how far its downloads had got.
    EXPECT_TRUE(pair.desk_folder().wait_for_log("==> module_plugin_download")) << pair.diagnostics();
    EXPECT_EQ(occurrences(relay.log_text(), "sent package tool_1.0.plugin"), 2u);

    // The session goes on: a line typed on one side reaches the other.
    pair.desk().type_line("still here");
    EXPECT_TRUE(pair.client().wait_for_text("stdout.txt", " Desk : still here\n"))
        << pair.diagnostics();

    end_session(pair);
    // Unpacked files live only while their program runs.
    EXPECT_TRUE(nothing_unpacked(pair.desk_folder()));
    EXPECT_TRUE(nothing_unpacked(pair.client_folder()));

    // After a restart the kept packages are used: nothing is downloaded again.
    pair.forget_notifications();
    ASSERT_TRUE(qor_test::connect_pair(pair, {}, {"--auto-close"}));
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        ASSERT_TRUE(side->wait_for_log("prepared plugin tool_1.0")) << pair.diagnostics();
        EXPECT_TRUE(std::filesystem::exists(unpack_root(*side) / "tool" / "libtool.so"));
    }
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_EQ(occurrences(side->log(), "starting plugin transfer tool_1.0"), 0u);
    }
    EXPECT_EQ(occurrences(relay.log_text(), "sent package tool_1.0.plugin"), 2u);
    end_session(pair);
}

}  // namespace
