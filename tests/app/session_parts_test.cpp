// The pure parts of the session: the session code, the scrambling of stored
// credentials, the control call answers, the transport options for a target,
// the prompts handed to the GUI thread and the texts of calls from the server.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/connection_params.h"
#include "app/control_rpc.h"
#include "app/credential_prompt.h"
#include "app/credential_scrambler.h"
#include "app/session_code.h"
#include "app/session_message.h"
#include "app/session_sinks.h"
#include "core/packet.h"
#include "core/string_map_packet.h"

namespace {

// Every number in 0..65535 is encoded with three of the nibbles, which makes 196608 codes; each
// must lie in [1000, 1000 + 2^20) and decode back to its number. ASSERT stops at the first bad
// code rather than reporting thousands.
TEST(SessionCode, EveryNumberAndNibbleRoundTripsWithinTheCodeRange) {
    std::set<int> codes_of_one_number;
    for (int number = 0; number <= 65535; ++number) {
        for (int nibble : {0, 7, 14}) {
            const int code = qor::encode_session_code(number, nibble);
            ASSERT_GE(code, 1000);
            ASSERT_LT(code, 1000 + (1 << 20));
            ASSERT_EQ(qor::decode_session_code(code), number) << "nibble " << nibble;
        }
    }
    // Nibbles 0 to 14 are tried, 15 values, and number 0 must survive each of them.
    for (int nibble = 0; nibble < 15; ++nibble) {
        codes_of_one_number.insert(qor::encode_session_code(4242, nibble));
        EXPECT_EQ(qor::decode_session_code(qor::encode_session_code(0, nibble)), 0);
    }
    // Fifteen distinct codes for 4242 show that the nibble changes the code while decoding drops
    // it.
    EXPECT_EQ(codes_of_one_number.size(), 15u);
    // With the random nibble: still the same number.
    EXPECT_EQ(qor::decode_session_code(qor::encode_session_code(31337)), 31337);
}

TEST(SessionCode, KnownCodesAndCodesOutsideTheRange) {
    // Number 0 with nibble 0: the mask's odd bits 1..19 land on positions
    // 9, 2, 7, 11, 1, 12, 14, 0, 16 and 19.
    EXPECT_EQ(qor::encode_session_code(0, 0), 1000 + 612999);
    EXPECT_EQ(qor::decode_session_code(1000 + 612999), 0);
    // Codes below 1000, negative ones, the first code past the range and a far larger one must all
    // decode to a number outside 0..65535; that out-of-range result is how a bad code is reported
    // here.
    for (int code : {0, 999, -5, 1000 + (1 << 20), 2000000000}) {
        const int number = qor::decode_session_code(code);
        EXPECT_TRUE(number < 0 || number > 65535) << code << " gave " << number;
    }
}

// Texts of 0 to 200 bytes, UTF-8 included, always scramble to exactly 256 letters from A to P.
TEST(CredentialScrambler, TextsRoundTripAsLettersAToP) {
    const std::string long_text(200, 'x');
    for (const std::string& text :
         {std::string(), std::string("alice"), std::string("pass word"),
          std::string("\xC3\xA4\xC3\xB6 utf-8"), std::string(127, 'z'), long_text}) {
        const std::string letters = qor::scramble_credential(text);
        ASSERT_EQ(letters.size(), 256u);
        EXPECT_EQ(letters.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
        // None of the texts' first four bytes may show in the letters; only the empty text is
        // shorter than four, and find of an empty string gives 0.
        EXPECT_EQ(letters.find(text.substr(0, 4)), text.size() < 4 ? 0u : std::string::npos);
        // Only the first 127 bytes come back: the 200 'x' return as 127, and the 127 'z' come back
        // whole.
        EXPECT_EQ(qor::unscramble_credential(letters), text.substr(0, 127));
    }
    // Texts differing only in their last byte give different letters.
    EXPECT_NE(qor::scramble_credential("secret1"), qor::scramble_credential("secret2"));
}

TEST(CredentialScrambler, DamagedLettersAreRefused) {
    const std::string good = qor::scramble_credential("secret");
    std::string bad_letter = good;
    bad_letter[17] = 'Q';
    // Refused: no letters, 255 letters, 257 letters, and 256 letters with a 'Q' at index 17.
    for (const std::string& letters : {std::string(), good.substr(1), good + "A", bad_letter}) {
        EXPECT_FALSE(qor::unscramble_credential(letters).has_value()) << letters;
    }
}

// Pushes the values in the order given, so the last value is the one pushed last.
mirn::packet answer_of(std::initializer_list<int> values) {
    mirn::packet answer;
    for (int v : values) mirn::push(answer, v);
    return answer;
}

// Going by the rows below, the status is the value pushed last. Status 3 leaves only the string
// pushed before it, and status 2 alone leaves an empty packet.
TEST(ControlResults, StatusesGiveResultsOrErrorCodes) {
    mirn::packet with_result;
    mirn::push(with_result, std::string("challenge"));
    mirn::push(with_result, 3);
    mirn::packet results = qor::control_results(with_result);
    EXPECT_EQ(mirn::pop<std::string>(results), "challenge");
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(qor::control_results(answer_of({2})).empty());

    struct row {
        mirn::packet answer;
        int code;
    };
    const row rows[] = {
        {answer_of({8, 1}), 8},    // error status with its code
        {answer_of({16}), 16},     // a status that is an error code itself
        {answer_of({1}), 1},       // error status without its code: unreadable
        {mirn::packet(), 1},       // empty answer
        {mirn::packet("\xFF"), 1}, // not a packet
    };
    // Each row must throw control_rpc::exception with the listed code. If the call returns,
    // ADD_FAILURE records it, and any other exception type fails the test.
    for (const row& r : rows) {
        try {
            qor::control_results(r.answer);
            ADD_FAILURE() << "no error for code " << r.code;
        } catch (const qor::control_rpc::exception& e) {
            EXPECT_EQ(e.code(), r.code);
        }
    }
}

TEST(ConnectionParams, TargetPortsFlagsAndFurtherServers) {
    qor::configuration config;
    config.server = "relay.example:7615";
    config.http_tunnel_port = "8080";
    // The host "relay.example" takes the tunnel port 8080 in "connect", while "original" keeps
    // config.server. The last argument, 77, becomes "hwnd".
    qor::option_map p = qor::make_connection_params("relay.example", config, "", 77);
    EXPECT_EQ(p["connect"], "relay.example:8080");
    EXPECT_EQ(p["original"], "relay.example:7615");
    EXPECT_EQ(p["httpt_port"], "8080");
    EXPECT_EQ(p["hwnd"], "77");
    // With both flags off and no further servers, none of these keys is set at all.
    EXPECT_EQ(p.count("http") + p.count("https") + p.count("additional"), 0u);

    config.use_http = true;
    config.use_https = true;
    // A target that already carries its ports is passed on unchanged even though a tunnel port is
    // set.
    p = qor::make_connection_params("other:443,80", config, "a.example,b.example", 0);
    EXPECT_EQ(p["connect"], "other:443,80");
    EXPECT_EQ(p["http"], "true");
    EXPECT_EQ(p["https"], "true");
    EXPECT_EQ(p["additional"], "a.example,b.example");
}

TEST(CredentialPrompts, OnlyAQueuedPromptIsTakenOnceAndCancelAnswersTheRest) {
    qor::credential_prompts prompts;
    auto first = std::make_shared<qor::credential_prompt>();
    auto second = std::make_shared<qor::credential_prompt>();
    const std::string request = prompts.add(first, "get_conf_proxy_code");
    prompts.add(second, "get_httpt_proxy_code");

    mirn::packet unknown_number;
    mirn::push(unknown_number, 99);
    mirn::push(unknown_number, std::string("get_conf_proxy_code"));
    // A packet with the unknown number 99 is refused even though it names a queued prompt, and so
    // is the right request with one byte appended.
    for (const std::string& bad : {std::string("version 3.0.4"), std::string(), unknown_number,
                                   request + "x"}) {
        EXPECT_FALSE(prompts.take(bad).has_value());
    }
    const auto taken = prompts.take(request);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->first, "get_conf_proxy_code");
    EXPECT_EQ(taken->second, first);
    // A prompt can be taken only once.
    EXPECT_FALSE(prompts.take(request).has_value());

    // Only the prompt still queued gets result 2. The taken one stays unanswered; wait_ms(0)
    // checks without blocking.
    prompts.cancel_all();
    EXPECT_TRUE(second->answered.wait_ms(0));
    EXPECT_EQ(second->result, 2);
    EXPECT_FALSE(first->answered.wait_ms(0));
}

TEST(ServerRequestText, AOneStringPacketGivesItsTextElseTheBodyStands) {
    mirn::packet one_string;
    mirn::push(one_string, std::string("send_chat_transcript"));
    EXPECT_EQ(qor::server_request_text(one_string), "send_chat_transcript");
    // A packet holding a string and a number is not a one-string packet, so the whole body comes
    // back unchanged.
    mirn::packet two_values = one_string;
    mirn::push(two_values, 5);
    EXPECT_EQ(qor::server_request_text(two_values), two_values);
    EXPECT_EQ(qor::server_request_text("plain text"), "plain text");
}

std::string map_packet(const mirn::string_map& map) {
    mirn::packet packet;
    mirn::push(packet, map);
    return packet;
}

TEST(SessionMessage, EachKindIsReadAndOtherRequestsAreNone) {
    using kind = qor::session_message::kind;
    const auto identity =
        qor::read_session_message(map_packet({{"m_sid_string", "7:1"}, {"m_key_string", "k"}}));
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->what, kind::identity);
    EXPECT_EQ(identity->id + "/" + identity->key, "7:1/k");

    const auto for_client = qor::read_session_message(
        map_packet({{"client_dialog", "<b>hi</b>"}, {"message", "not shown"}}));
    // With "client_dialog" present the kind is client_dialog even though a "message" key is also
    // there.
    EXPECT_EQ(for_client->what, kind::client_dialog);
    EXPECT_TRUE(for_client->for_client);
    EXPECT_FALSE(qor::read_session_message(map_packet({{"desk_dialog", "x"}}))->for_client);
    EXPECT_EQ(qor::read_session_message(map_packet({{"dialog", "<form/>"}}))->dialog, "<form/>");

    const auto boxed =
        qor::read_session_message(map_packet({{"message", "a\nb"}, {"msgbox", ""}}));
    // In a notice, each newline becomes "<br>". With "msgbox" set it is shown as a box and makes
    // no chat line.
    EXPECT_EQ(boxed->what, kind::notice);
    EXPECT_EQ(boxed->text, "a<br>b");
    EXPECT_TRUE(boxed->message_box);
    EXPECT_TRUE(boxed->chat_line.empty());
    EXPECT_FALSE(boxed->ends_session);

    const auto labelled = qor::read_session_message(
        map_packet({{"message", "hello"}, {"chat", ""}, {"cp_label", "Relay: "}}));
    // With "chat" set, the chat line is the "cp_label" text followed by the message, and no box is
    // shown.
    EXPECT_EQ(labelled->chat_line, "Relay: hello");
    EXPECT_FALSE(labelled->message_box);

    // "0", an empty value and "soon" end the session; "30" on the next line does not.
    for (const char* value : {"0", "", "soon"}) {
        EXPECT_TRUE(qor::read_session_message(map_packet({{"disconnect", value}}))->ends_session)
            << value;
    }
    EXPECT_FALSE(qor::read_session_message(map_packet({{"disconnect", "30"}}))->ends_session);
    // "chat" without a message still reads as a message, but of kind nothing, unlike the inputs
    // below that give no value.
    EXPECT_EQ(qor::read_session_message(map_packet({{"chat", "1"}}))->what, kind::nothing);

    // A plain string, an empty body and a map packet with a trailing byte are not session
    // messages.
    for (const std::string& other : {std::string("version 3.0.4"), std::string(),
                                     map_packet({{"message", "x"}}) + "y"}) {
        EXPECT_FALSE(qor::read_session_message(other).has_value());
    }
}

}  // namespace
