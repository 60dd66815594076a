// The file-transfer plugin between two real plugin hosts in processes of
// their own (a desk and a client), over the real safe channel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "example_session.h"
#include "hex_text.h"
#include "plugins/examples/file_transfer/transfer_message.h"

namespace {

using namespace example_test;
using strings = std::vector<std::string>;

// Builds one side's arguments: the role, the file_transfer plugin library and a DownloadFolder
// setting. `extra` goes last, for example {"--route-limit", "2000000"}.
std::vector<std::string> side(const std::string& role, const fs::path& downloads,
                              std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--role", role, "--plugin", plugin_library("file_transfer"),
                                          "--config", "DownloadFolder=" + downloads.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// Each test gets a fresh test_folder. Member order matters here, because the paths below are built
// from `folder`, which is declared first. desk_received is the "QOR Glint" folder under the desk's
// downloads, where the checks expect received files.
class FileTransferTest : public ::testing::Test {
protected:
    test_folder folder;
    const fs::path sources = folder / "sources";
    const fs::path client_downloads = folder / "client downloads";
    const fs::path desk_downloads = folder / "desk downloads";
    const fs::path desk_received = desk_downloads / "QOR Glint";
};

TEST_F(FileTransferTest, AFileAndAFolderCrossBothWaysWithMatchingHashes) {
    // The 3,000,000-byte file spans many messages. The 300,000-byte prefix and the empty file
    // cover a partial-size file and a zero-length file inside a folder.
    const std::string big = random_bytes(3'000'000, 1);
    const std::string small = "a small file\n";
    const std::string reply = random_bytes(70'000, 2);
    write_bytes(sources / "big.bin", big);
    write_bytes(sources / "tree" / "top.txt", small);
    write_bytes(sources / "tree" / "sub" / "deep.bin", big.substr(0, 300'000));
    write_bytes(sources / "tree" / "sub" / "empty", "");
    fs::create_symlink("/etc/hostname", sources / "tree" / "link");  // not followed, not sent
    write_bytes(sources / "reply.bin", reply);

    // The client is first and listens; the desk connects second. Both are ready before any command
    // is typed.
    side_pair pair(folder.path(), side("client", client_downloads), side("desk", desk_downloads));
    side_process& client = *pair.first;
    side_process& desk = *pair.second;
    client.type("command file_transfer send " + (sources / "big.bin").string());
    client.type("command file_transfer send " + (sources / "tree").string() + "/");
    desk.type("command file_transfer send " + (sources / "reply.bin").string());

    // Each case is checked on both sides. The receiver's line must name where the file was saved,
    // the sender's line must give the same size and SHA-256, and the saved bytes must match.
    struct expected {
        side_process& sender;
        side_process& receiver;
        std::string name;
        std::string bytes;
        fs::path saved;
    } cases[] = {
        {client, desk, "big.bin", big, desk_received / "big.bin"},
        {client, desk, "tree/top.txt", small, desk_received / "tree" / "top.txt"},
        {client, desk, "tree/sub/deep.bin", big.substr(0, 300'000), desk_received / "tree/sub/deep.bin"},
        {client, desk, "tree/sub/empty", "", desk_received / "tree/sub/empty"},
        {desk, client, "reply.bin", reply, client_downloads / "QOR Glint" / "reply.bin"},
    };
    for (const expected& c : cases) {
        SCOPED_TRACE(c.name);
        // For big.bin, this gives "3000000 bytes".
        const std::string size = std::to_string(c.bytes.size()) + " bytes";
        const std::string hash = sha256_hex(c.bytes);
        EXPECT_TRUE(c.receiver.wait_for("chat: Received " + c.name + " (" + size + ") as " +
                                        c.saved.string() + ", SHA-256 " + hash));
        EXPECT_TRUE(c.sender.wait_for("chat: Sent " + c.name + " (" + size + "), SHA-256 " + hash));
        EXPECT_EQ(read_bytes(c.saved), c.bytes);
    }
    // The symlink is reported by the client and never reaches the desk, as the tree check below
    // confirms.
    EXPECT_TRUE(client.wait_for("/tree/link: links and special files are skipped"));
    EXPECT_EQ(tree(desk_received), (strings{"big.bin", "tree", "tree/sub", "tree/sub/deep.bin",
                                            "tree/sub/empty", "tree/top.txt"}));
    // quit returns the wait status, so 0 means the side exited normally with code 0.
    EXPECT_EQ(desk.quit(), 0);
    EXPECT_EQ(client.quit(), 0);
}

// The receiver hangs after 2 MB of a 6 MB file and ends (as a person ends a
// program, or as a crash does); a restarted receiver continues the partial
// file when the file is sent again.
TEST_F(FileTransferTest, ARestartedReceiverResumesThePartialFile) {
    const std::string bytes = random_bytes(6'000'000, 3);
    write_bytes(sources / "resumed.bin", bytes);
    const std::string hash = sha256_hex(bytes);
    // Runs twice: once the desk quits normally, once it is killed. Each run has its own folder but
    // shares the desk downloads, which are cleared first.
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "ended");
        fs::remove_all(desk_downloads);
        const fs::path run = folder / (crash ? "killed" : "ended");
        side_pair pair(run, side("client", client_downloads),
                       side("desk", desk_downloads, {"--route-limit", "2000000"}));
        pair.first->type("command file_transfer send " + (sources / "resumed.bin").string());
        // This is an ASSERT so that, when the limit never triggers, the run stops before quitting
        // or killing a side that never hung.
        ASSERT_TRUE(pair.second->wait_for("route limit reached"));
        if (crash) {
            pair.second->kill();
        } else {
            EXPECT_EQ(pair.second->quit(), 0);
            // Checked after quit: the desk's output stays readable after it exits.
            EXPECT_TRUE(pair.second->wait_for("the partial file is kept"));
        }
        // Only what was routed before the limit can be on disk, so held lies between 1 and
        // 2,000,000. It also fixes the offset that the resume lines must name.
        const std::uint64_t held = fs::file_size(desk_received / "resumed.bin.part");
        EXPECT_GT(held, 0u);
        EXPECT_LE(held, 2'000'000u);
        EXPECT_TRUE(fs::exists(desk_received / "resumed.bin.part.state"));

        // The client is told a new session starts before a fresh desk connects to the same port.
        pair.first->type("new-session");
        pair.restart_second(run / "restarted", side("desk", desk_downloads));
        pair.first->type("command file_transfer send " + (sources / "resumed.bin").string());
        // For example, if held is 1900000, the desk says "Resuming resumed.bin at 1900000 of
        // 6000000 bytes" and the client sends from that byte.
        ASSERT_TRUE(pair.second->wait_for("chat: Resuming resumed.bin at " + std::to_string(held) +
                                          " of 6000000 bytes"));
        EXPECT_TRUE(pair.first->wait_for("chat: Sending resumed.bin from byte " + std::to_string(held)));
        EXPECT_TRUE(pair.second->wait_for("SHA-256 " + hash));
        EXPECT_TRUE(pair.first->wait_for("chat: Sent resumed.bin (6000000 bytes), SHA-256 " + hash));
        EXPECT_EQ(read_bytes(desk_received / "resumed.bin"), bytes);
        // Only the finished file remains; the .part and .part.state files are gone.
        EXPECT_EQ(tree(desk_received), strings{"resumed.bin"});
        EXPECT_EQ(pair.second->quit(), 0);
        EXPECT_EQ(pair.first->quit(), 0);
    }
}

TEST_F(FileTransferTest, AByteCorruptedInFlightFailsTheHashCheckAndLeavesNothing) {
    const std::string bytes = random_bytes(1'000'000, 4);
    write_bytes(sources / "corrupted.bin", bytes);
    // Message 1 is the offer, 2 and 3 carry the first chunks.
    side_pair pair(folder.path(), side("client", client_downloads),
                   side("desk", desk_downloads, {"--corrupt-message", "3"}));
    pair.first->type("command file_transfer send " + (sources / "corrupted.bin").string());
    // The desk flips byte 100 of the third message, so the hash of the saved bytes differs from
    // the sender's. Only the sender's hash is known in advance, so the wait is split around the
    // unknown one.
    EXPECT_TRUE(pair.second->wait_for("chat: Receiving corrupted.bin failed: the SHA-256 of the "
                                      "received bytes ("));
    EXPECT_TRUE(pair.second->wait_for(") differs from the sender's (" + sha256_hex(bytes) +
                                      "); the partial file was discarded"));
    EXPECT_TRUE(pair.first->wait_for("chat: Sending corrupted.bin failed: the other side reports: "
                                     "the SHA-256 of the received bytes"));
    // Nothing is left, not even a .part file. tree also returns an empty list if the folder does
    // not exist.
    EXPECT_EQ(tree(desk_received), strings{});
}

// A peer that sends names of its own: nothing is written outside the
// download folder, links planted in it are not followed, and every refusal
// names its reason.
TEST_F(FileTransferTest, HostileNamesAndPlantedLinksWriteNothingOutside) {
    // outside sits next to the downloads. A folder link to it, a planted .part link and a foreign
    // .part file are placed in desk_received before the session starts.
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    fs::create_directories(desk_received);
    fs::create_directory_symlink(outside, desk_received / "link");
    fs::create_symlink(outside / "target", desk_received / "planted.part");
    write_bytes(desk_received / "foreign.part", "not ours");

    // The client side has no plugin: it sends what the test gives it.
    side_pair pair(folder.path(), {"--role", "client"}, side("desk", desk_downloads));
    struct case_ {
        std::string name;
        std::string reason;
    } cases[] = {
        {"../x", "the name has an empty, \".\" or \"..\" component"},
        {(outside / "absolute").string(), "the name is an absolute path"},
        {"a/../../b", "the name has an empty, \".\" or \"..\" component"},
        {"a//b", "the name has an empty, \".\" or \"..\" component"},
        {"line\nbreak", "the name holds a control character"},
        {"link/x", "\"link\" is a link or not a folder"},
        {"planted", "\"planted.part\" is a link"},
        {"foreign", "\"foreign.part\" is in the way and is not a partial download"},
        {"", "the name is empty"},
    };
    // Ids start at 101 and differ for each case, so each refusal can be matched to its own offer.
    std::uint64_t id = 100;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const std::string bytes = "hostile bytes";
        // Each case sends a full offer, one data message and an end with the right hash. They are
        // hex-encoded for the client's raw command, since the client side has no plugin to send
        // them.
        for (const std::string& message :
             {file_transfer::offer_message(id, c.name, bytes.size(), "x"),
              file_transfer::data_message(id, 0, bytes),
              file_transfer::end_message(id, sha256_hex(bytes))}) {
            pair.first->type("raw " + to_hex(message));
        }
        // With no plugin on the client, the desk's refusal comes out as a "peer:" hex line.
        // Matching the encoded refuse_message checks the id and the reason together.
        EXPECT_TRUE(pair.first->wait_for("peer: " + to_hex(file_transfer::refuse_message(id, c.reason))));
    }
    // Each case must yield exactly one chat line starting with "Receiving " on the desk.
    EXPECT_EQ(pair.second->lines("chat: Receiving ").size(), std::size(cases));
    // The planted links and the foreign file are as they were; nothing else came.
    EXPECT_EQ(tree(outside), strings{});
    // The three planted entries remain, and nothing else was created.
    EXPECT_EQ(tree(desk_received), (strings{"foreign.part", "link", "planted.part"}));
    EXPECT_EQ(read_bytes(desk_received / "foreign.part"), "not ours");
    EXPECT_TRUE(fs::is_symlink(desk_received / "planted.part"));
    // Listing from desk_downloads also shows that nothing landed beside the QOR Glint folder and
    // that the link was not entered.
    EXPECT_EQ(tree(desk_downloads), (strings{"QOR Glint", "QOR Glint/foreign.part",
                                             "QOR Glint/link", "QOR Glint/planted.part"}));
}

}  // namespace
