// A session between the real programs through the real relay over reliable
// UDP, on a path that drops, duplicates and reorders a tenth of the
// datagrams each way: the first SYNs are lost and repeated, chat and a file
// arrive intact, and a reset of every connection mid-session ends in a
// rejoin.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/app/session_pair.h"
#include "tests/app/transfer_files.h"
#include "tests/app/udp_forwarder.h"

namespace {

using qor_test::chat_both_ways;
using qor_test::program_folder;
using qor_test::session_pair;
using relay_test::relay_process;
namespace fs = std::filesystem;

TEST(UdpEndToEnd, ASessionOverALossyPathChatsCarriesAFileAndRejoinsAfterAReset) {
    // The relay's UDP port is read back below with port_of("udp").
    relay_process relay("udp_port = 0\n");
    // The plugin is copied into the relay's package folder so the /send below has a file transfer
    // to use.
    fs::copy_file(fs::path(QOR_EXAMPLE_PACKAGES) / "file_transfer_1.0.plugin",
                  relay.package_folder() / "file_transfer_1.0.plugin");
    qor_test::scratch_directory downloads("desk_downloads");
    // A 10 percent impairment each way from a fixed seed, so the same draws are made for the same
    // sequence of datagrams.
    qor_test::udp_forwarder path(relay.port_of("udp"), 10, 24);
    // The first two SYNs never reach the relay, so connecting depends on the programs repeating
    // them; checked at the EXPECT below.
    path.drop_syns(2);
    const std::string port = std::to_string(path.port());
    const std::string udp = "TransportUseRUDP=TRUE\nTransportRUDPPort=" + port + "\n";
    // Both sides run reliable UDP through the forwarder's port; only the desk side gets a download
    // folder.
    session_pair pair(qor_test::local(path.port()),
                      udp + "DownloadFolder=" + downloads.path().string() + "\n", udp);
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}));
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("RUDP connection to 127.0.0.1:" + port)) << pair.diagnostics();
    }
    EXPECT_EQ(path.syns_dropped(), 2);

    chat_both_ways(pair, "over a lossy path");

    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("<file_transfer> connected")) << pair.diagnostics();
    }
    const fs::path sent = fs::path(pair.client_folder().path()) / "report.bin";
    // 3u << 20 is 3,145,728 bytes of noise, many datagrams long, so the impairment hits the
    // transfer.
    constexpr std::size_t size = 3u << 20;
    qor_test::write_noise(sent, size);
    pair.client().type_line("/send " + sent.string());
    const fs::path received = downloads.path() / "QOR Glint" / "report.bin";
    // The size is awaited first because the received file grows while it arrives; only then are
    // the hashes compared.
    ASSERT_TRUE(qor_test::wait_for_size(received, size)) << pair.diagnostics();
    EXPECT_EQ(qor_test::sha256_of(received), qor_test::sha256_of(sent));

    // Every connection id seen so far gets an RST at both ends; both sides must log that the
    // connection is back and the relay must log the desk's rejoin.
    path.reset_all();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("chat: The connection is back.")) << pair.diagnostics();
    }
    EXPECT_TRUE(qor_test::relay_logged(relay, "session " + pair.session_id + ": desk rejoined"))
        << pair.diagnostics();
    chat_both_ways(pair, "after the reset");

    // Read last, so the counts cover the whole session, reset included.
    const auto tally = path.counts();
    EXPECT_GT(tally.dropped, 0u);
    EXPECT_GT(tally.duplicated, 0u);
    EXPECT_GT(tally.reordered, 0u);

    ::kill(pair.desk().pid(), SIGTERM);
    // Only the desk is signalled; the client, started with --auto-close, is expected to end by
    // itself.
    EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
}

}  // namespace
