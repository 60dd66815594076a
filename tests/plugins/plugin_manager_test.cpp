// The plugin manager on a real window of the GUI thread (this test's
// thread), with jobs on their own threads, driven through the same
// download records the downloader's sink fills.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/packet.h"
#include "platform/wsl/message_loop.h"
#include "plugins/plugin_manager.h"
#include "tests/plugins/package_test_support.h"
#include "tests/plugins/plugin_manager_test_support.h"

namespace {

using namespace qor::plugin_state;
using plugin_test::described;
using plugin_test::manager_fixture;
using plugin_test::pump_until;
using plugin_test::recording_host;

struct PluginManager : manager_fixture {};

// A download that arrives in pieces is reported to the other side whenever
// more than 30,000 bytes came since the last report; bytes that are no
// package are refused with an error box, and the list ends "nothing more".
TEST_F(PluginManager, ReportsProgressAndRefusesWhatIsNoPackage) {
    offer({described("tool", "sig-tool", 90'000)});
    manager.post_start_downloads();
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));
    EXPECT_EQ(host.requested.at("tool_1.0.plugin"), 90'000u);
    EXPECT_TRUE(host.logged("starting plugin transfer tool_1.0"));
    EXPECT_TRUE(manager.shown());
    EXPECT_EQ(manager.caption(), "Downloading plugins ...");

    // The pieces arrive one after the other, as from the network.
    for (int i = 1; i <= 8; ++i) {
        records.data("tool_1.0.plugin", std::string(10'000, 'x'));
        ASSERT_TRUE(pump_until([&] {
            return manager.progress().bar(qor::download_progress::own)->done == i * 10'000;
        }));
    }
    records.data("tool_1.0.plugin", std::string(10'000, 'x'));
    records.complete("tool_1.0.plugin");
    ASSERT_TRUE(pump_until([&] { return state(0) == unusable && manager.running_jobs() == 0; }));

    EXPECT_EQ(host.reports(), (std::vector<std::pair<int, int>>{
                                  {90'000, 0}, {90'000, 40'000}, {90'000, 80'000}, {-1, -1}}));
    EXPECT_TRUE(host.logged("unable to extract plugin tool_1.0"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("unable to extract plugin tool_1.0"), std::string::npos);
    EXPECT_EQ(host.cancelled, std::vector<std::string>{"tool_1.0.plugin"});
    EXPECT_EQ(host.load_requests, 0);
    EXPECT_FALSE(manager.shown());
}

// Two entries of one plugin: the second waits until the first has left the
// states of preparation; a failed download marks it unusable without a box.
TEST_F(PluginManager, OneEntryOfAPluginAtATime) {
    offer({described("tool", "sig-a", 10), described("tool", "sig-b", 10)});
    manager.post_start_downloads();
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));
    EXPECT_EQ(state(1), wanted);
    EXPECT_TRUE(manager.busy());

    records.error("tool_1.0.plugin", "file not found");
    ASSERT_TRUE(pump_until([&] { return state(0) == unusable && state(1) == downloading; }));
    EXPECT_TRUE(host.logged("tool_1.0  DlError - ignoring"));
    EXPECT_TRUE(host.errors.empty());
}

// Cancel puts running downloads back to "listed"; OK starts them again.
TEST_F(PluginManager, CancelAndStartAgain) {
    offer({described("tool", "sig-tool", 500)});
    manager.post_start_downloads();
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));
    manager.cancel_downloads();
    EXPECT_EQ(state(0), listed);
    EXPECT_EQ(host.cancelled, std::vector<std::string>{"tool_1.0.plugin"});
    EXPECT_FALSE(manager.busy());
    // Events of the cancelled download change nothing.
    records.complete("tool_1.0.plugin");

    host.requested.clear();
    manager.start_wanted_downloads();
    EXPECT_EQ(host.load_requests, 1);
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));
    EXPECT_EQ(host.requested.count("tool_1.0.plugin"), 1u);
}

// What the server announces is checked before anything is asked for.
TEST_F(PluginManager, RefusesAnnouncementsItCannotDownload) {
    auto huge = described("huge", "sig-huge", 0);
    huge["size"] = std::to_string(qor::plugin_manager::max_package_size + 1);
    auto odd = described("odd", "sig-odd", 0);
    odd["size"] = "12abc";
    auto no_ticket = described("lost", "sig-lost", 10);
    no_ticket.erase("download_ticket");
    offer({huge, odd, no_ticket});
    manager.post_start_downloads();
    ASSERT_TRUE(pump_until([&] { return state(0) == unusable && state(1) == unusable &&
                                        state(2) == unusable; }));
    EXPECT_TRUE(host.requested.empty());
    EXPECT_TRUE(host.logged("plugin lost_1.0 refused: the server announced no download ticket"));
}

// A good package is unpacked, saved in the plugin folder and handed to the
// main window to load; one with a changed byte is refused with the reason.
TEST_F(PluginManager, PreparesAGoodPackageAndRefusesATamperedOne) {
    const std::string good = plugin_test::make_package(
        "tool", "1.0", {{"libtool.so", std::string(5000, 'L')}, {"readme.txt", "read me"}});
    std::string tampered = plugin_test::make_package("other", "1.0", {{"libother.so", "code"}});
    tampered[tampered.size() - 3] ^= 0x01;
    auto tool = described("tool", plugin_test::signature_of(good), good.size());
    auto other = described("other", plugin_test::signature_of(tampered), tampered.size());
    offer({tool, other});
    manager.post_start_downloads();

    for (const auto& [ticket, bytes] : {std::pair<const char*, const std::string*>{"tool_1.0.plugin", &good},
                                        {"other_1.0.plugin", &tampered}}) {
        ASSERT_TRUE(pump_until([&] { return host.requested.count(ticket) == 1; })) << ticket;
        records.data(ticket, *bytes);
        records.complete(ticket);
    }
    ASSERT_TRUE(pump_until([&] {
        return state(0) == unpacked && state(1) == unusable && manager.running_jobs() == 0;
    }));
    EXPECT_TRUE(host.logged("prepared plugin tool_1.0"));
    EXPECT_GE(host.load_requests, 1);
    ASSERT_NE(list.entries()[0].extracted, nullptr);
    const auto saved = sandbox.plugin_folder() / "tool_1.0.plugin";
    EXPECT_EQ(plugin_test::file_text(saved), good);
    EXPECT_EQ(list.entries()[0].package_path, saved.string());

    EXPECT_TRUE(host.logged("unable to extract plugin other_1.0"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("Plugin \"other_1.0\" not used due to invalid signature."),
              std::string::npos)
        << host.errors[0];
    EXPECT_FALSE(std::filesystem::exists(sandbox.plugin_folder() / "other_1.0.plugin"));
    EXPECT_EQ(host.reports().back(), (std::pair<int, int>{-1, -1}));
}

struct PluginManagerOnTheDesk : manager_fixture {
    PluginManagerOnTheDesk() : manager_fixture(false) {}
};

// The desk reports nothing to the client, and shows the client's progress.
TEST_F(PluginManagerOnTheDesk, ShowsThePeersProgress) {
    offer({described("tool", "sig-tool", 100)});
    manager.post_start_downloads();
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));
    manager.show_peer_progress(1'000'000, 20'000);
    const auto* bar = manager.progress().bar(qor::download_progress::peer);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->range(), 15625);
    EXPECT_EQ(bar->position(), 312);
    manager.show_peer_progress(-1, -1);
    EXPECT_EQ(manager.progress().bar(qor::download_progress::peer), nullptr);
    EXPECT_TRUE(host.to_peer.empty());
}

}  // namespace
