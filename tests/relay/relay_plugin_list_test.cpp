// Call 29 against the real qor-relay: the signed packages of its package
// folder, each downloadable by its ticket.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/string_map_packet.h"
#include "relay/plugin_catalog_cache.h"
#include "rpt/downloader.h"
#include "tests/core/util_test_support.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/in_process_relay.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using namespace std::string_literals;

using relay_test::relay_client;
using relay_test::relay_process;
using socket_test::eventually;

// Binary mode keeps embedded NUL bytes and exact sizes. The temporary stream is flushed and closed
// at the end of the statement, before the relay reads the file.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RelayPluginList, OffersTheSignedPackagesOfTheFolder) {
    relay_process relay;
    const auto& folder = relay.package_folder();
    // The s suffix keeps the "\0" inside the string, which a plain literal would end at. The
    // description claims size=1, but the file is far longer.
    const std::string desktop = "name=desktop\nversion=2.1\nauto_start=true\n"
                                            "signature=c2lnbmVk\nsize=1\n\0"s +
                                std::string(3000, 'p');
    write_file(folder / "desktop_2.1.plugin", desktop);
    write_file(folder / "audio_1.0.plugin", "name=audio\nsignature=YQ==\0zz"s);
    write_file(folder / "unsigned.plugin", "name=video\nversion=1\0payload"s);
    write_file(folder / "broken.plugin", "name=x\nno pair\0"s);
    write_file(folder / "readme.txt", "not a package at all");

    relay_client desk(relay.port());
    auto answer = desk.call(29);
    ASSERT_EQ(answer.status, 3);
    // Only the two signed packages with valid descriptions count: audio and desktop.
    ASSERT_EQ(mirn::pop<std::uint32_t>(answer.rest), 2u);
    // The entries arrive in file-name order: audio before desktop here, and alias, inside,
    // roundabout in the link test.
    const auto audio = mirn::pop<mirn::string_map>(answer.rest);
    const auto listed = mirn::pop<mirn::string_map>(answer.rest);
    EXPECT_TRUE(answer.rest.empty());
    // size 28 is the whole file: "name=audio\n" is 11 bytes, "signature=YQ==" 14, the NUL 1 and
    // "zz" 2. No version key appears, because the description has none.
    EXPECT_EQ(audio, (mirn::string_map{{"name", "audio"},
                                       {"signature", "YQ=="},
                                       {"size", "28"},
                                       {"download_ticket", "audio_1.0.plugin"}}));
    EXPECT_EQ(listed.at("name"), "desktop");
    EXPECT_EQ(listed.at("version"), "2.1");
    EXPECT_EQ(listed.at("auto_start"), "true");
    EXPECT_EQ(listed.at("signature"), "c2lnbmVk");
    // The size is the file's, not what its description claims.
    EXPECT_EQ(listed.at("size"), std::to_string(desktop.size()));
    // Only this check waits. The next two read the log at once, relying on those lines having
    // arrived by the time this one did.
    EXPECT_TRUE(eventually([&] { return relay.logged("unsigned.plugin left out: not signed"); }));
    EXPECT_TRUE(relay.logged("broken.plugin left out: description line 2"));
    EXPECT_TRUE(relay.logged("readme.txt left out: no package description"));

    // The ticket downloads the whole package.
    mirn::object<relay_test::download_recorder> files(new relay_test::download_recorder);
    const auto downloader = desk.mux().download(files);
    downloader->download(listed.at("download_ticket"), desktop.size());
    EXPECT_TRUE(eventually([&] {
        for (const auto& event : files->events()) {
            if (event == "complete desktop_2.1.plugin") return true;
        }
        return false;
    }));
    std::string received;
    for (const auto& event : files->events()) {
        // substr(24) drops the prefix "data desktop_2.1.plugin:": "data " is 5 bytes, the file
        // name 18 and the colon 1.
        if (event.rfind("data desktop_2.1.plugin:", 0) == 0) received += event.substr(24);
    }
    EXPECT_EQ(received, desktop);
    EXPECT_TRUE(eventually([&] {
        return relay.logged(": sent package desktop_2.1.plugin (" + std::to_string(desktop.size()) +
                            " bytes)");
    }));
}

TEST(RelayPluginList, MissingFolderGivesAnEmptyList) {
    // The constructor writes its own package_folder line first. The test expects this later line
    // in the section to replace it.
    relay_process relay("package_folder = /nonexistent/packages\n");
    relay_client desk(relay.port());
    auto answer = desk.call(29);
    ASSERT_EQ(answer.status, 3);
    EXPECT_EQ(mirn::pop<std::uint32_t>(answer.rest), 0u);
}

TEST(RelayPluginList, LinksOutOfTheFolderAreNeitherListedNorSent) {
    relay_process relay;
    const auto& folder = relay.package_folder();
    const std::string package = "name=inside\nsignature=YQ==\0data"s;
    write_file(folder / "inside.plugin", package);
    // The outside file sits in the relay's scratch folder, the parent of packages.
    const auto outside = folder.parent_path() / "secret.plugin";
    write_file(outside, "name=secret\nsignature=YQ==\0secret data"s);
    std::filesystem::create_symlink(outside, folder / "leak.plugin");
    std::filesystem::create_symlink("inside.plugin", folder / "alias.plugin");
    // This link leaves the folder and comes back into it, so it resolves inside and is listed,
    // unlike leak.plugin.
    std::filesystem::create_symlink("../packages/inside.plugin", folder / "roundabout.plugin");

    relay_client desk(relay.port());
    auto answer = desk.call(29);
    ASSERT_EQ(answer.status, 3);
    ASSERT_EQ(mirn::pop<std::uint32_t>(answer.rest), 3u);
    for (const char* ticket : {"alias.plugin", "inside.plugin", "roundabout.plugin"}) {
        EXPECT_EQ(mirn::pop<mirn::string_map>(answer.rest).at("download_ticket"), ticket);
    }
    EXPECT_TRUE(eventually([&] { return relay.logged("leak.plugin left out: a link that leads out"); }));

    mirn::object<relay_test::download_recorder> files(new relay_test::download_recorder);
    const auto downloader = desk.mux().download(files);
    // A link leading out is answered like a missing file: "file not found", with no data.
    downloader->download("leak.plugin", 100);
    downloader->download("alias.plugin", package.size());
    const auto has_event = [&](const std::string& wanted) {
        for (const auto& event : files->events()) {
            if (event.rfind(wanted, 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(eventually([&] { return has_event("complete alias.plugin"); }));
    EXPECT_TRUE(eventually([&] { return has_event("error leak.plugin:file not found"); }));
    // This check does not wait, because it comes after the error event for the same file has
    // arrived.
    EXPECT_FALSE(has_event("data leak.plugin"));
}

}  // namespace

// The list is read from the folder only when the folder changed or the kept
// list grew old; a package added between calls shows at once.
TEST(RelayPluginList, KeepsTheListUntilTheFolderChanges) {
    qor_test::scratch_directory folder("catalog");
    write_file(folder.path() / "audio_1.0.plugin", "name=audio\nsignature=YQ==\0zz"s);
    relay::plugin_catalog_cache cache(folder.path().string());
    // A results packet starts with a uint32 count of entries.
    const auto count = [](mirn::packet results) { return mirn::pop<std::uint32_t>(results); };

    // The arguments are times in milliseconds. The second call, 1000 later in an unchanged folder,
    // reuses the kept list, so the folder is read only once.
    EXPECT_EQ(count(cache.results(1000)), 1u);
    EXPECT_EQ(count(cache.results(2000)), 1u);
    EXPECT_EQ(cache.reads(), 1u);

    // A rename into the folder changes the folder's time.
    write_file(folder.path() / "video.tmp", "name=video\nsignature=YQ==\0zz"s);
    std::filesystem::rename(folder.path() / "video.tmp", folder.path() / "video_1.0.plugin");
    // Setting the folder's time one second ahead makes it surely differ from the time seen at the
    // first read.
    std::filesystem::last_write_time(folder.path(), std::filesystem::file_time_type::clock::now() +
                                                        std::chrono::seconds(1));
    EXPECT_EQ(count(cache.results(2500)), 2u);
    EXPECT_EQ(cache.reads(), 2u);

    // A package rewritten in place shows once the kept list is old.
    write_file(folder.path() / "video_1.0.plugin", "not a package any more");
    // At 3000 the folder's time is unchanged and the list was read at 2500, so the stale count of
    // 2 is kept. At 2500 + max_age_ms the list has reached the maximum age and is read again, and
    // the rewritten video file drops out.
    EXPECT_EQ(count(cache.results(3000)), 2u);
    EXPECT_EQ(count(cache.results(2500 + relay::plugin_catalog_cache::max_age_ms)), 1u);
    EXPECT_EQ(cache.reads(), 3u);
}
