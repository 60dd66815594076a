// The chat's logic without a window: typed lines, links, the wire encodings,
// notices, the queue, the transcript and the history.
#include "app/chat.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/chat_text.h"

namespace {

using qor::chat;

// Stands in for the peer connection: records what the chat sends and reports the peer version and
// age that the test sets.
class recording_link : public qor::chat_link {
public:
    void send_to_peer(const std::string& bytes) override { sent.push_back(bytes); }
    std::string peer_version() const override { return version; }
    bool old_peer() const override { return old; }
    void send_proxy_log(const std::string& text) override { proxy_logs.push_back(text); }

    std::string version = "3.0.4";
    bool old = false;
    std::vector<std::string> sent;
    std::vector<std::string> proxy_logs;
};

// The lines taken at `time` as the plain transcript shows them.
std::vector<std::string> take_plain(chat& c, const char* time) {
    std::vector<std::string> shown;
    // chat_entry puts the time before each taken line, and plain_text strips its markup.
    for (const auto& line : c.take_lines(time)) shown.push_back(qor::plain_text(qor::chat_entry(time, line)));
    return shown;
}

TEST(ChatText, TypedLinesAreCutAt512UnitsNeverInsideACharacter) {
    EXPECT_EQ(qor::cut_typed_line(std::string(600, 'a')), std::string(512, 'a'));
    // 511 units, then a character of two units: it does not fit whole.
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16
    // 511 units plus the two-unit character make 513, over the limit, so the cut falls before the
    // whole character.
    EXPECT_EQ(qor::cut_typed_line(std::string(511, 'b') + clef + "c"), std::string(511, 'b'));
    // 510 plus 2 is exactly 512, so the character stays and only the trailing c goes.
    EXPECT_EQ(qor::cut_typed_line(std::string(510, 'b') + clef + "c"), std::string(510, 'b') + clef);
    // Multi-byte characters below the limit pass unchanged.
    EXPECT_EQ(qor::cut_typed_line("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(ChatText, LinksAndPlainText) {
    struct link_case {
        const char* text;
        const char* linked;
    };
    const link_case cases[] = {
        {"see http://a.example/x and more",
         "see <font color=0000ff><a href=\"http://a.example/x\">http://a.example/x</a> and more"},
        {"http://end", "<font color=0000ff><a href=\"http://end\">http://end</a>"},
        {"HTTP://LOUD stays", "HTTP://LOUD stays"},
        {"two http://a http://b",
         "two <font color=0000ff><a href=\"http://a\">http://a</a> "
         "<font color=0000ff><a href=\"http://b\">http://b</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(qor::with_links(c.text), c.linked) << c.text;
    // chat_entry starts the entry with a newline and the time; plain_text drops tags and turns
    // <br> into a line break.
    EXPECT_EQ(qor::plain_text(qor::chat_entry("12:00:01", "<b>Desk</b> : hi<br>there")),
              "\n12:00:01 Desk : hi\nthere");
    EXPECT_EQ(qor::plain_text("a < b"), "a ");  // an unclosed tag runs to the end
}

TEST(ChatText, WireEncodings) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
    // A UTF-8 byte-order mark is dropped; the next two lines are UTF-16 little- and big-endian
    // with their marks, given as 8 bytes because they hold NULs.
    EXPECT_EQ(qor::decode_chat_bytes("\xEF\xBB\xBF" + text), text);
    EXPECT_EQ(qor::decode_chat_bytes(std::string("\xFF\xFE" "G\0r\0\xFC\0", 8)), "Gr\xC3\xBC");
    EXPECT_EQ(qor::decode_chat_bytes(std::string("\xFE\xFF\0G\0r\0\xFC", 8)), "Gr\xC3\xBC");
    // Without a mark: the legacy code page, where 0x80 is the euro sign.
    EXPECT_EQ(qor::decode_chat_bytes("Gr\xFC\xDF" "e \x80"), text);
    EXPECT_EQ(qor::legacy_chat_bytes(text), "Gr\xFC\xDF" "e \x80");
    // No version, or one below 2.3, means the peer needs the legacy code page.
    EXPECT_TRUE(qor::peer_needs_legacy_text(""));
    EXPECT_TRUE(qor::peer_needs_legacy_text("2.2.9"));
    EXPECT_FALSE(qor::peer_needs_legacy_text("2.3"));
    EXPECT_FALSE(qor::peer_needs_legacy_text("3.0.4"));
}

TEST(Chat, TypedLinesAreShownAndSentWithTheSpeakersName) {
    recording_link link;
    chat client(true, link);
    // An empty line is refused and sends nothing.
    EXPECT_FALSE(client.send_typed(""));
    EXPECT_TRUE(client.send_typed("hello http://x.example/ you"));
    ASSERT_EQ(link.sent.size(), 1u);
    // What goes to the peer starts with the UTF-8 mark and the speaker's colored name and keeps
    // the link as plain text; only the shown line gets the anchor.
    EXPECT_EQ(link.sent[0], "\xEF\xBB\xBF<b><font color=ff8040>Client<font color=000000> : </b>"
                            "hello http://x.example/ you");
    const auto lines = client.take_lines("09:08:07");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<a href=\"http://x.example/\">"), std::string::npos);
    EXPECT_EQ(qor::plain_text(client.transcript()), "\n09:08:07 Client : hello http://x.example/ you");
    // take_lines empties the queue it reads.
    EXPECT_TRUE(client.take_lines("09:08:08").empty());
}

TEST(Chat, ProxylogOnTheDeskGoesOnlyToTheServer) {
    recording_link link;
    chat desk(false, link);
    // On the desk a line starting with proxylog goes to the server log instead of the peer and is
    // not shown; the client sends the same prefix as chat.
    desk.send_typed("proxylog note for the server");
    EXPECT_EQ(link.proxy_logs, std::vector<std::string>{"proxylog note for the server"});
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(desk.take_lines("00:00:00").empty());
    chat client(true, link);
    client.send_typed("proxylog is chat here");
    EXPECT_EQ(link.sent.size(), 1u);
}

TEST(Chat, ReceivedLinesNoticesAndALegacyPeer) {
    recording_link link;
    chat desk(false, link);
    desk.received("\xEF\xBB\xBF<b>Client</b> : hi");
    // The 200,000-byte line is kept to 64 KiB, as the size check below shows.
    desk.received(std::string(200'000, 'x'));  // cut to its bound
    // With false the notice is only shown; with true it is shown under the speaker's name and
    // sent.
    desk.show_notice("RECONNECTING", false);
    desk.show_notice("back", true);
    const auto shown = take_plain(desk, "10:00:00");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "\n10:00:00 Client : hi");
    EXPECT_EQ(shown[1].size(), std::string("\n10:00:00 ").size() + 64 * 1024);
    EXPECT_EQ(shown[2], "\n10:00:00 RECONNECTING");
    EXPECT_EQ(shown[3], "\n10:00:00 Desk back");
    ASSERT_EQ(link.sent.size(), 1u);  // only the own notice went to the other side
    // A legacy peer gets the code page without a mark; the desk shows it no notices.
    link.version = "";
    link.old = true;
    desk.send_typed("\xC3\xBC");
    EXPECT_EQ(link.sent.back(), "<b><font color=007cC3>Desk<font color=000000> : </b>\xFC");
    desk.show_notice("unseen", false);
    EXPECT_EQ(desk.take_lines("10:00:01").size(), 1u);
}

TEST(Chat, CopyAndProxyLogCommands) {
    recording_link link;
    chat desk(false, link);
    desk.show_notice("Gr\xC3\xBC\xC3\x9F" "e <b>bold</b>", false);
    // The notice has to be taken into the history before copy_history can see it.
    desk.take_lines("02:00:00");
    const auto copied = desk.copy_history();
    EXPECT_EQ(copied.plain, "\n02:00:00 Gr\xC3\xBC\xC3\x9F" "e bold");
    EXPECT_NE(copied.legacy_markup.find("Gr\xFC\xDF" "e <b>bold</b>"), std::string::npos);
    desk.send_proxy_log("note");
    desk.send_proxy_log("proxylog already");
    // "proxylog :" is put in front when the text does not already start with proxylog; that is 10
    // characters, so 2000 become 2010.
    desk.send_proxy_log(std::string(2000, 'n'));  // no length limit on this path
    ASSERT_EQ(link.proxy_logs.size(), 3u);
    EXPECT_EQ(link.proxy_logs[0], "proxylog :note");
    EXPECT_EQ(link.proxy_logs[1], "proxylog already");
    EXPECT_EQ(link.proxy_logs[2].size(), 2010u);
}

TEST(Chat, ClearKeepsTheTranscriptAndTheEndOfASessionClearsBoth) {
    recording_link link;
    chat client(true, link);
    client.show_notice("one", false);
    client.take_lines("01:00:00");
    // clear_history empties only the history; the transcript keeps both entries until end_session
    // clears everything.
    client.clear_history();
    client.show_notice("two", false);
    client.take_lines("01:00:01");
    EXPECT_EQ(qor::plain_text(client.history()), "\n01:00:01 two");
    EXPECT_EQ(qor::plain_text(client.transcript()), "\n01:00:00 one\n01:00:01 two");
    client.end_session();
    EXPECT_EQ(client.transcript(), "");
    EXPECT_EQ(client.history(), "");
}

TEST(Chat, AFloodIsBoundedAndARecorderThatChatsBackDoesNotRecurse) {
    recording_link link;
    chat desk(false, link);
    for (std::size_t i = 0; i < chat::max_queued_lines + 5; ++i) desk.received("x");
    // Of max_queued_lines + 5 lines, 5 are dropped; a limit of 3 takes three, and the next call
    // takes the rest.
    EXPECT_EQ(desk.take_lines("00:00:00", 3).size(), 3u);  // a step takes a bounded share
    EXPECT_EQ(desk.take_lines("00:00:00").size(), chat::max_queued_lines - 3);
    EXPECT_EQ(desk.dropped_lines(), 5u);

    struct echo_recorder : qor::chat_recorder {
        chat* target = nullptr;
        int calls = 0;
        void record(const std::string& line, const std::string&) override {
            ++calls;
            target->show_notice("recorded: " + line, false);
        }
    } recorder;
    recorder.target = &desk;
    desk.set_recorder(&recorder);
    // record runs once for hello; the notice it adds is queued but not recorded again, so two
    // lines wait and the recursion stops.
    desk.show_notice("hello", false);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(desk.take_lines("00:00:01").size(), 2u);
}

}  // namespace
