// The server's plugin list as this side takes it: flavour filter, load
// order, wishes; and the scaling of the progress bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string_map_packet.h"
#include "plugins/download_progress.h"
#include "plugins/plugin_list.h"

namespace {

using qor::plugin_list;
using qor::plugin_state::listed;
using qor::plugin_state::wanted;

// Each row fixes one expected result: "!95,98" takes "98" but refuses "95" and "NT", an empty
// flavor takes "95", and "linux" takes an empty local flavor.
TEST(PluginList, FlavorFilter) {
    struct row {
        const char* flavor;
        const char* local;
        bool taken;
    };
    for (const row& r : {row{"!95,98", "98", true}, row{"!95,98", "NT", false},
                         row{"!95,98", "95", false}, row{"", "95", true}, row{"linux", "", true},
                         row{"linux,mac", "linux", true}, row{"!linux", "linux", false},
                         row{"windows", "linux", false}}) {
        EXPECT_EQ(qor::flavor_accepts(r.flavor, r.local), r.taken) << r.flavor << " on " << r.local;
    }
}

// Entry keys take the form name_version, for example "a_1".
std::vector<std::string> keys(const plugin_list& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.entries()) out.push_back(entry.key());
    return out;
}

// Expected order: -3, 0, 1, then the two entries without load_order in arrival order, then 50,
// then the value beyond 64-bit range last; the "windows" entry is filtered out. That leaves seven
// log lines, the first being "a", so logging follows arrival rather than sorted order.
TEST(PluginList, LoadOrderPlacesEntries) {
    plugin_list list;
    std::vector<std::string> log;
    list.add_server_plugins(
        {{{"name", "a"}, {"version", "1"}},
         {{"name", "b"}, {"version", "1"}},
         {{"name", "c"}, {"version", "1"}, {"load_order", "0"}},
         {{"name", "d"}, {"version", "1"}, {"load_order", "1"}},
         {{"name", "e"}, {"version", "1"}, {"load_order", "50"}},
         {{"name", "f"}, {"version", "1"}, {"load_order", "-3"}},
         {{"name", "g"}, {"version", "1"}, {"load_order", "99999999999999999999"}},
         {{"name", "w"}, {"version", "1"}, {"flavor", "windows"}}},
        "linux", [](const std::string&) { return std::string(); },
        [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(keys(list), (std::vector<std::string>{"f_1", "c_1", "d_1", "a_1", "b_1", "e_1", "g_1"}));
    EXPECT_EQ(log.size(), 7u);
    EXPECT_EQ(log.front(), "got plugin a_1");
}

// auto_start marks desktop 2 wanted and sets its auto_dl to "true"; auto_dl is wanted only when
// exactly "true", so "yes" stays listed. The path lookup fills audio's package_path, and wanted()
// records auto_start names only, so audio is false.
TEST(PluginList, AutoStartAndAutoDownloadMakeEntriesWanted) {
    plugin_list list;
    list.add_server_plugins(
        {{{"name", "desktop"}, {"version", "2"}, {"auto_start", "true"}},
         {{"name", "audio"}, {"version", "1"}, {"auto_dl", "true"}},
         {{"name", "video"}, {"version", "1"}, {"auto_dl", "yes"}},
         {{"name", "desktop"}, {"version", "1"}}},
        "linux",
        [](const std::string& key) { return key == "audio_1" ? "/p/audio_1.plugin" : ""; },
        [](const std::string&) {});
    const auto& entries = list.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].state, wanted);
    EXPECT_EQ(entries[0].value("auto_dl"), "true");
    EXPECT_EQ(entries[1].state, wanted);
    EXPECT_EQ(entries[1].package_path, "/p/audio_1.plugin");
    EXPECT_EQ(entries[2].state, listed);
    EXPECT_EQ(entries[3].state, listed);
    // An earlier version's auto start keeps its name wanted.
    EXPECT_TRUE(list.wanted().at("desktop"));
    EXPECT_FALSE(list.wanted().at("audio"));
}

// The count is pushed last but read first, and the descriptions come out in reverse push order.
TEST(PluginList, ReadsTheServersAnswer) {
    mirn::packet results;
    mirn::push(results, mirn::string_map{{"name", "b"}});
    mirn::push(results, mirn::string_map{{"name", "a"}, {"version", "1"}});
    mirn::push(results, std::uint32_t{2});
    const auto descriptions = qor::read_server_plugins(results);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[0].at("name"), "a");
    EXPECT_EQ(descriptions[1].at("name"), "b");

    // A count the answer cannot hold fails instead of reserving memory.
    mirn::packet lying;
    // The count claims four billion entries, but the packet holds none, so reading throws.
    mirn::push(lying, std::uint32_t{0xFFFFFFFF});
    EXPECT_THROW(qor::read_server_plugins(lying), mirn::exception);
}

TEST(DownloadProgress, BarsScaleToTheControlsRange) {
    struct row {
        std::int64_t total;
        int shift;
        int range;
    };
    // The rows agree with the smallest shift that brings total >> shift to at most 0x4000:
    // 1,000,000 >> 6 = 15625, while >> 5 would give 31250; 2^40 >> 26 = 0x4000.
    for (const row& r : {row{1'000'000, 6, 15625}, row{0x4000, 0, 0x4000}, row{0x4001, 1, 0x2000},
                         row{1, 0, 1}, row{std::int64_t{1} << 40, 26, 0x4000}}) {
        qor::download_progress progress;
        progress.set(qor::download_progress::own, r.total, 0);
        ASSERT_NE(progress.bar(qor::download_progress::own), nullptr);
        EXPECT_EQ(progress.bar(qor::download_progress::own)->shift, r.shift) << r.total;
        EXPECT_EQ(progress.bar(qor::download_progress::own)->range(), r.range) << r.total;
    }
    qor::download_progress progress;
    progress.set(qor::download_progress::peer, 100, 40);
    // 40 + 59 = 99 of 100 keeps the bar; the final byte completes it and the bar is removed.
    progress.advance(qor::download_progress::peer, 59);
    EXPECT_NE(progress.bar(qor::download_progress::peer), nullptr);
    progress.advance(qor::download_progress::peer, 1);
    EXPECT_EQ(progress.bar(qor::download_progress::peer), nullptr);
    // A total of -1 clears the remaining state, so no bars are left.
    progress.set(qor::download_progress::peer, -1, -1);
    EXPECT_EQ(progress.size(), 0u);
}

}  // namespace
