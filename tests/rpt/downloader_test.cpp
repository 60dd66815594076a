// Server downloads: the request messages, data counted against the expected
// size, completion, cancelling, server errors, a broken sub-channel and
// malformed messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/packet.h"
#include "rpt/downloader.h"
#include "tests/rpt/recording_transport.h"

namespace {

using transport_test::recording_transport;

// Records every sink call as one line: "data a:xyz", "error a:text",
// "cancelled a", "complete a".
class recording_downloads : public SRDownloaderSink {
public:
    // Throws for failing_name before recording, so that name's data never shows up in events.
    void data(const std::string& file_name, const std::string& bytes) override {
        if (file_name == failing_name) throw std::runtime_error("disk full");
        events.push_back("data " + file_name + ":" + bytes);
    }
    void error(const std::string& file_name, const std::string& text) override {
        events.push_back("error " + file_name + ":" + text);
    }
    void cancelled(const std::string& file_name) override {
        events.push_back("cancelled " + file_name);
    }
    void complete(const std::string& file_name) override {
        events.push_back("complete " + file_name);
    }

    std::string failing_name;  // data for this name throws
    std::vector<std::string> events;
};

// The tests read client messages with the command popped first, so the command is pushed last:
// {name, "cancel"} reads as "cancel name".
mirn::packet server_message(const std::vector<std::string>& values) {
    mirn::packet message;
    for (const auto& value : values) mirn::push(message, value);
    return message;
}

std::string pkt(const std::string& name, const std::string& bytes) {
    return server_message({bytes, name, "pkt"});
}
std::string error_message(const std::string& name, const std::string& text) {
    return server_message({text, name, "error"});
}
std::string complete(const std::string& name) { return server_message({name, "complete"}); }

// A client message as "command name".
std::string read_client_message(std::string message) {
    const auto command = mirn::pop<std::string>(message);
    const auto name = mirn::pop<std::string>(message);
    EXPECT_TRUE(message.empty()) << "nothing but the name and the command";
    return command + " " + name;
}

struct fixture {
    mirn::object<recording_transport> channel{new recording_transport};
    mirn::object<recording_downloads> app{new recording_downloads};
    mirn::object<SRDownloader> downloader{new SRDownloader(channel, app)};

    // Decodes every message the downloader has sent so far, in order, into "command name" lines.
    std::vector<std::string> sent() const {
        std::vector<std::string> messages;
        for (const auto& message : channel->sent()) messages.push_back(read_client_message(message));
        return messages;
    }
};

TEST(Downloader, RequestMessagesArePackets) {
    fixture f;
    f.downloader->download("ticket", 3);
    // A download first tells the server to cancel the name and then requests it, so one request is
    // two messages.
    EXPECT_EQ(f.channel->sent(),
              (std::vector<std::string>{server_message({"ticket", "cancel"}),
                                        server_message({"ticket", "download"})}));
    EXPECT_EQ(f.downloader->running(), 1u);
}

// One table row: the expected size, the server messages in order, the app events they must give,
// and the decoded messages sent after the first two.
struct download_case {
    const char* name;
    std::uint64_t expected_size;
    std::vector<std::string> from_server;
    std::vector<std::string> events;
    std::vector<std::string> sent_after_request;
};

TEST(Downloader, OneDownloadFromStartToEnd) {
    // Sizes count bytes across chunks. In "one byte too many", abc gives 3 of 5 and def would make
    // 6, so the download fails with no data event and sends a cancel. The later g then finds
    // nothing running and sends a second cancel. For a name not running, only data sends a cancel;
    // an error or complete sends nothing.
    const std::vector<download_case> cases = {
        {"complete in chunks", 5, {pkt("f", "ab"), pkt("f", "cde"), complete("f")},
         {"data f:ab", "data f:cde", "complete f"}, {}},
        {"empty file", 0, {complete("f")}, {"complete f"}, {}},
        {"empty chunk", 1, {pkt("f", ""), pkt("f", "x"), complete("f")},
         {"data f:", "data f:x", "complete f"}, {}},
        {"one byte too many", 5, {pkt("f", "abc"), pkt("f", "def"), pkt("f", "g")},
         {"data f:abc", "error f:Incorrect file size"}, {"cancel f", "cancel f"}},
        {"too many in the first chunk", 2, {pkt("f", "abc"), complete("f")},
         {"error f:Incorrect file size"}, {"cancel f"}},
        {"completed short", 5, {pkt("f", "abcd"), complete("f")},
         {"data f:abcd", "error f:Incorrect file size"}, {}},
        {"server error", 5, {pkt("f", "ab"), error_message("f", "no such file"), pkt("f", "c")},
         {"data f:ab", "error f:no such file"}, {"cancel f"}},
        {"messages about other names", 1,
         {pkt("g", "zz"), error_message("g", "x"), complete("g"), pkt("f", "1"), complete("f")},
         {"data f:1", "complete f"}, {"cancel g"}},
        {"unknown command", 1,
         {server_message({"f", "progress"}), pkt("f", "1"), complete("f")},
         {"data f:1", "complete f"}, {}},
        {"complete twice", 0, {complete("f"), complete("f")}, {"complete f"}, {}},
    };
    // Each case starts from a fresh fixture and must end with nothing running, whether by
    // completion, server error or size failure.
    for (const auto& c : cases) {
        fixture f;
        f.downloader->download("f", c.expected_size);
        for (const auto& message : c.from_server) f.downloader->received(message);
        EXPECT_EQ(f.app->events, c.events) << c.name;
        std::vector<std::string> expected_sent = {"cancel f", "download f"};
        expected_sent.insert(expected_sent.end(), c.sent_after_request.begin(),
                             c.sent_after_request.end());
        EXPECT_EQ(f.sent(), expected_sent) << c.name;
        EXPECT_EQ(f.downloader->running(), 0u) << c.name;
    }
}

TEST(Downloader, CancelReportsARunningDownloadAndAlwaysTellsTheServer) {
    fixture f;
    f.downloader->download("a", 10);
    f.downloader->cancel("a");
    // Cancel reports only a running download but always sends a cancel, even for a name never
    // started. The late data finds nothing running and sends one more.
    f.downloader->cancel("never started");
    f.downloader->received(pkt("a", "late"));
    EXPECT_EQ(f.app->events, std::vector<std::string>{"cancelled a"});
    EXPECT_EQ(f.sent(), (std::vector<std::string>{"cancel a", "download a", "cancel a",
                                                  "cancel never started", "cancel a"}));
}

TEST(Downloader, DownloadingARunningNameStartsItAgain) {
    fixture f;
    f.downloader->download("a", 2);
    f.downloader->received(pkt("a", "x"));
    // Downloading a running name reports it cancelled and starts a fresh count: the 3 bytes of xyz
    // fit the new size of 3 although x came before.
    f.downloader->download("a", 3);
    f.downloader->received(pkt("a", "xyz"));
    f.downloader->received(complete("a"));
    EXPECT_EQ(f.app->events,
              (std::vector<std::string>{"data a:x", "cancelled a", "data a:xyz", "complete a"}));
    EXPECT_EQ(f.sent(),
              (std::vector<std::string>{"cancel a", "download a", "cancel a", "download a"}));
}

TEST(Downloader, DownloadsRunSideBySide) {
    fixture f;
    f.downloader->download("a", 2);
    f.downloader->download("b", 1);
    // Messages for two names interleave, and each download keeps its own count and ends on its own
    // complete.
    f.downloader->received(pkt("a", "1"));
    f.downloader->received(pkt("b", "2"));
    f.downloader->received(complete("b"));
    f.downloader->received(pkt("a", "3"));
    f.downloader->received(complete("a"));
    EXPECT_EQ(f.app->events, (std::vector<std::string>{"data a:1", "data b:2", "complete b",
                                                       "data a:3", "complete a"}));
}

TEST(Downloader, BrokenSubChannelEndsEveryRunningDownload) {
    fixture f;
    f.downloader->download("a", 2);
    f.downloader->download("b", 2);
    f.downloader->download("done", 0);
    // done completes at 0 bytes before the break, so only a and b are still running. The second
    // broken finds nothing and reports nothing.
    f.downloader->received(complete("done"));
    f.downloader->broken();
    f.downloader->broken();
    EXPECT_EQ(f.app->events, (std::vector<std::string>{"complete done", "error a:Connection broken",
                                                       "error b:Connection broken"}));
    EXPECT_EQ(f.downloader->running(), 0u);
}

TEST(Downloader, MalformedMessageThrowsAPacketErrorAndChangesNothing) {
    const std::vector<std::string> messages = {
        "",
        "\x01",
        "ab\x05\x01",                         // a string length longer than the message
        server_message({"pkt"}),             // no file name
        server_message({"f", "pkt"}),        // no data
        server_message({"f", "error"}),      // no error text
        server_message({"complete"}),        // no file name
    };
    for (const auto& message : messages) {
        fixture f;
        f.downloader->download("f", 4);
        // The message size names the failing case. Each message must throw before any event or
        // change to the running download.
        EXPECT_THROW(f.downloader->received(message), mirn::packet_parse_e) << message.size();
        EXPECT_TRUE(f.app->events.empty());
        EXPECT_EQ(f.downloader->running(), 1u);
    }
}

TEST(Downloader, FailingApplicationEndsOnlyItsOwnDownload) {
    fixture f;
    f.app->failing_name = "bad";
    f.downloader->download("bad", 4);
    f.downloader->download("good", 1);
    // The throwing data call ends the bad download with no event and sends a cancel for it, the
    // last message sent, while good goes on.
    f.downloader->received(pkt("bad", "ab"));
    f.downloader->received(pkt("good", "g"));
    f.downloader->received(complete("good"));
    EXPECT_EQ(f.app->events, (std::vector<std::string>{"data good:g", "complete good"}));
    EXPECT_EQ(f.sent().back(), "cancel bad");
    EXPECT_EQ(f.downloader->running(), 0u);
}

TEST(Downloader, FailedRequestIsThrownAndNotRecorded) {
    fixture f;
    // Every send fails from here, so the request throws and is not counted as running.
    f.channel->fail_sends(true);
    EXPECT_THROW(f.downloader->download("a", 1), mirn::exception);
    EXPECT_EQ(f.downloader->running(), 0u);
    // Receiving must not throw even though the cancel for unknown data cannot be sent.
    EXPECT_NO_THROW(f.downloader->received(pkt("a", "x")));
    EXPECT_TRUE(f.app->events.empty());
}

}  // namespace
