// Plugins at work between the real programs: the relay offers the example
// packages, both sides download them, agree on channels and run them; a
// file sent from the client's terminal reaches the desk whole, also when the
// path is cut twice on the way.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app/session_pair.h"
#include "tests/app/transfer_files.h"
#include "tests/app/tcp_forwarder.h"

namespace {

using qor_test::program_folder;
using qor_test::session_pair;
using qor_test::sha256_of;
using qor_test::wait_for_size;
using qor_test::write_noise;
using relay_test::relay_process;
namespace fs = std::filesystem;

// Whether a file in `folder` comes to hold `text` (waiting a while).
bool recorded(const fs::path& folder, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
        std::error_code ignored;
        for (const auto& file : fs::directory_iterator(folder, ignored)) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), {}};
            if (content.find(text) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(PluginSessionEndToEnd, TheDeskRecordsTheChatAndAFileCrossesAlsoWhenThePathIsCutTwice) {
    relay_process relay("admin_port = 0\n");
    for (const char* name : {"file_transfer", "recording", "system_info"}) {
        fs::copy_file(fs::path(QOR_EXAMPLE_PACKAGES) / (std::string(name) + "_1.0.plugin"),
                      relay.package_folder() / (std::string(name) + "_1.0.plugin"));
    }
    qor_test::scratch_directory downloads("desk_downloads");
    qor_test::scratch_directory recordings("desk_recordings");
    qor_test::tcp_forwarder path(relay.port());
    session_pair pair(qor_test::local(path.port()),
                      "DownloadFolder=" + downloads.path().string() + "\nRecordingFolder=" +
                          recordings.path().string() + "\n");
    ASSERT_TRUE(qor_test::connect_pair(pair, {}, {"--console", "--auto-close"}));

    // Both sides start the file transfer by themselves; the desk's request
    // wins (it ignores the client's), so the desk gives the pair its first
    // channel: the desk's are even, from 102 on.
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        ASSERT_TRUE(side->wait_for_log("Routing plugin file_transfer from channel")) << pair.diagnostics();
        const std::string log = side->log();
        const auto at = log.find("Routing plugin file_transfer");
        EXPECT_EQ(log.substr(at, log.find('\n', at) - at),
                  "Routing plugin file_transfer from channel none to 102");
    }

    // The desk's recording plugin writes the chat down.
    pair.client().type_line("a line for the record");
    EXPECT_TRUE(recorded(recordings.path(), "a line for the record")) << pair.diagnostics();

    const fs::path sent = fs::path(pair.client_folder().path()) / "report.bin";
    constexpr std::size_t size = 50u << 20;
    write_noise(sent, size);
    pair.client().type_line("/send " + sent.string());

    // The path breaks twice while the bytes cross; the sides rejoin.
    const fs::path received = downloads.path() / "QOR Glint" / "report.bin";
    for (int cut = 1; cut <= 2; ++cut) {
        for (int i = 0; i < 400 && !fs::exists(fs::path(received.string() + ".part")) &&
                        !fs::exists(received);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // The cut falls into the transfer: the file is not whole yet.
        EXPECT_FALSE(fs::exists(received)) << "cut " << cut;
        path.cut();
        for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
            EXPECT_TRUE(side->wait_for_log("chat: The connection is back.")) << pair.diagnostics();
        }
    }
    ASSERT_TRUE(wait_for_size(received, size)) << pair.diagnostics();
    EXPECT_EQ(sha256_of(received), sha256_of(sent));
    EXPECT_GE(path.accepted(), 6);

    ::kill(pair.desk().pid(), SIGTERM);
    EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
}

}  // namespace
