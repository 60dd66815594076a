// The recording plugin in the real plugin host: the desk writes the chat
// lines it is given to a file of the session; the client writes nothing.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "example_session.h"

namespace {

using namespace example_test;

TEST(RecordingTest, TheDeskRecordsTheSessionsChatAndTheClientNothing) {
    test_folder folder;
    const fs::path desk_records = folder / "desk records";
    const fs::path client_records = folder / "client records";
    auto side = [](const std::string& role, const fs::path& records) {
        return std::vector<std::string>{"--role", role, "--plugin", plugin_library("recording"),
                                        "--config", "RecordingFolder=" + records.string()};
    };
    side_pair pair(folder.path(), side("desk", desk_records), side("client", client_records));
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"desk", "\xEF\xBB\xBF<b><font color=007cC3>Desk<font color=000000> : </b>hello &amp; welcome"},
        {"client", "\xEF\xBB\xBF<b><font color=ff8040>Client<font color=000000> : </b>two<br>lines"},
        {"message", "\xEF\xBB\xBF" "Client Sent a.txt"},
    };
    for (const auto& [sender, text] : lines) {
        pair.first->type("chat " + sender + " " + text);
        pair.second->type("chat " + sender + " " + text);
    }
    // Ending the sessions closes the files; the programs' ends are ordered
    // after every chat line they were given.
    EXPECT_EQ(pair.first->quit(), 0);
    EXPECT_EQ(pair.second->quit(), 0);

    const std::vector<std::string> files = tree(desk_records);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(chat \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")))
        << files[0];
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )";
    EXPECT_TRUE(std::regex_match(read_bytes(desk_records / files[0]),
                                 std::regex(stamp + "desk: Desk : hello & welcome\n" + stamp +
                                            "client: Client : two lines\n" + stamp +
                                            "message: Client Sent a.txt\n")))
        << read_bytes(desk_records / files[0]);
    EXPECT_FALSE(fs::exists(client_records));
    EXPECT_TRUE(pair.second->wait_for("the client records nothing"));
}

}  // namespace
