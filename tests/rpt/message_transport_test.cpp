// rptMsg: the message layout, framed and raw modes, and damaged input.
#include "rpt/message_transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/packet.h"
#include "core/packet_frame.h"
#include "mux_test_support.h"

namespace {

using mux_test::log_capture;
using mux_test::memory_transport;

// Records each message as name + "=" + payload bytes, and breaks.
class message_recorder : public rptMsgSink {
public:
    ~message_recorder() override = default;
    void broken() override { add("<broken>"); }
    void message(mirn::object<rptMsg> /*from*/, const std::string& name,
                 mirn::packet& payload) override {
        // Appends the raw payload bytes, so an empty payload is recorded as "name=".
        add(name + "=" + payload);
    }
    void ready() override { add("<ready>"); }

    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

using strings = std::vector<std::string>;

// Wires a memory transport in both directions: set_sink makes bytes delivered on lower reach msg,
// and attach makes msg's sends go to lower. The destructor closes msg.
struct msg_fixture {
    explicit msg_fixture(bool framed) : msg(new rptMsg(sink, framed)) {
        lower->set_sink(msg);
        msg->attach(lower);
    }
    ~msg_fixture() { msg->close(); }

    mirn::object<message_recorder> sink{new message_recorder};
    mirn::object<rptMsg> msg;
    mirn::object<memory_transport> lower{new memory_transport};
};

// The payload packet holding the uint32_t 7.
mirn::packet seven() {
    mirn::packet p;
    mirn::push(p, std::uint32_t{7});
    return p;
}

TEST(rpt_msg, lays_out_payload_then_name_then_int_zero) {
    // "id" pushes as its bytes and the length 2 ("\x02\x01"); the int 0 as "\x00".
    EXPECT_EQ(rptMsg::build("id", {}), std::string("id\x02\x01\x00", 5));
    // The payload bytes come first, then the name and its length, then the int 0; seven()
    // contributes "\x07\x01".
    EXPECT_EQ(rptMsg::build("id", seven()), std::string("\x07\x01id\x02\x01\x00", 7));
}

// Raw mode writes the built message as it is. Framed mode adds a four-byte length prefix, here
// holding 5 for the 5 message bytes.
TEST(rpt_msg, raw_mode_sends_one_write_per_message_and_framed_mode_packetizes) {
    msg_fixture raw(false);
    raw.msg->send("id", {});
    EXPECT_EQ(raw.lower->sent(), strings{std::string("id\x02\x01\x00", 5)});

    msg_fixture framed(true);
    framed.msg->send("id", {});
    EXPECT_EQ(framed.lower->sent(), strings{std::string("\0\0\0\x05id\x02\x01\x00", 9)});
}

// Sends made before attach are queued and go out on attach as one write that holds both frames in
// order.
TEST(rpt_msg, framed_mode_keeps_messages_sent_before_attach_for_one_write) {
    mirn::object<message_recorder> sink(new message_recorder);
    mirn::object<rptMsg> msg(new rptMsg(sink, true));
    msg->send("a", {});
    msg->send("b", {});
    mirn::object<memory_transport> lower(new memory_transport);
    msg->attach(lower);
    EXPECT_EQ(lower->sent(),
              strings{mirn::packetize(rptMsg::build("a", {})) + mirn::packetize(rptMsg::build("b", {}))});
    msg->close();
}

// In raw mode, send without a transport throws code 20005 from rptMsg::send.
TEST(rpt_msg, raw_send_without_a_transport_throws) {
    mirn::object<rptMsg> msg(new rptMsg(mirn::object<rptMsgSink>(new message_recorder), false));
    try {
        msg->send("id", {});
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptMsg::send");
    }
}

// The cut delivers only the first 5 bytes of the third frame, so just the first two frames reach
// the sink until the rest arrives.
TEST(rpt_msg, framed_mode_delivers_two_frames_of_one_chunk_in_order_and_waits_for_a_cut_one) {
    msg_fixture f(true);
    const std::string first = mirn::packetize(rptMsg::build("one", seven()));
    const std::string second = mirn::packetize(rptMsg::build("two", {}));
    const std::string third = mirn::packetize(rptMsg::build("three", {}));
    f.lower->deliver(first + second + third.substr(0, 5));
    EXPECT_EQ(f.sink->events(), (strings{"one=\x07\x01", "two="}));
    f.lower->deliver(third.substr(5));
    EXPECT_EQ(f.sink->events(), (strings{"one=\x07\x01", "two=", "three="}));
}

TEST(rpt_msg, raw_mode_takes_each_chunk_as_one_message_and_keeps_a_damaged_head) {
    msg_fixture f(false);
    // A well-formed chunk parses to its name with an empty payload.
    f.lower->deliver(rptMsg::build("id", {}));
    // A count byte announcing 5 value bytes that are not there: no name, the
    // payload is the whole chunk.
    f.lower->deliver("\x05");
    EXPECT_EQ(f.sink->events(), (strings{"id=", "=\x05"}));
}

// An announced frame length above 20000000 breaks the sink, closes the lower transport once and
// logs the reason, all before any payload arrives.
TEST(rpt_msg, a_frame_above_the_limit_closes_it) {
    log_capture log;
    msg_fixture f(true);
    f.lower->deliver(std::string("\x01\x31\x2D\x01", 4));  // 20,000,001 bytes announced
    EXPECT_EQ(f.sink->events(), strings{"<broken>"});
    EXPECT_EQ(f.lower->closes(), 1);
    EXPECT_TRUE(log.has({"rptMsg", "closing the connection", "above the limit of 20000000"}));
}

// ready is forwarded to the sink, and after a failure below, the later close adds no second
// broken.
TEST(rpt_msg, a_break_below_reaches_the_sink_once_and_ready_is_passed_on) {
    msg_fixture f(true);
    f.msg->ready();
    f.lower->fail();
    f.msg->close();
    EXPECT_EQ(f.sink->events(), (strings{"<ready>", "<broken>"}));
}

}  // namespace
