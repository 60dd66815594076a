// The relay's reading of a connection's bytes, however the reads cut them:
// the events stay the same, stream bytes go on before their frame is whole,
// and damage throws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "core/packet_frame.h"
#include "relay/relay_input.h"
#include "tests/relay/raw_mux.h"

namespace {

using relay_test::mux_frame;
using relay_test::rpc_frame;

// Records the events; adjacent stream pieces are joined, as a stream is.
class recorder : public relay::input_events {
public:
    void opened(const xstd::http&) override { add("opened", ""); }
    void rpc_message(std::string_view m) override { add("rpc", m); }
    void stream_bytes(std::string_view b) override {
        // The rfind at position 0 tests only the "stream:" prefix. Joining onto the last stream
        // event makes a stream frame that arrives in many pieces record as the one event a whole
        // push gives. Stream pieces with other events between them stay apart.
        if (!events.empty() && events.back().rfind("stream:", 0) == 0) {
            events.back().append(b);
        } else {
            add("stream", b);
        }
    }
    void named_message(std::string_view p) override { add("named", p); }
    void download_message(std::string_view p) override { add("download", p); }

    std::vector<std::string> events;

private:
    void add(const char* kind, std::string_view text) {
        events.push_back(std::string(kind) + ":" + std::string(text));
    }
};

// The sample puts one payload per channel number: 0 for RPC, 1 for the stream, 2 for named
// messages, 3 for downloads, and 7, which the expectations show gives no event. The RPC answer is
// split over two frames: "11\nresu" and "lt 2\nok" make the 11 bytes "result 2\nok". An empty
// frame on channel 3 gives "download:", while the empty one on channel 1 gives nothing.
std::string sample_input() {
    return std::string(relay_test::mux_opening) + rpc_frame("1\ncall one") +
           mux_frame(1, "QORL / HTTP/1.0\r\nPort: 5\r\n\r\nfirst") + mux_frame(1, "") +
           mux_frame(2, mirn::packetize("named") + mirn::packetize("two")) +
           mux_frame(7, "ignored") + mux_frame(3, "download message") + mux_frame(3, "") +
           mux_frame(0, "11\nresu") + mux_frame(0, "lt 2\nok") + mux_frame(1, std::string(300, 's'));
}

// Each run gets a fresh recorder and reader, so runs share no state. substr clamps the last push,
// so it may be shorter than read_size.
std::vector<std::string> events_of(const std::string& input, std::size_t read_size) {
    recorder events;
    relay::relay_input reader(events);
    for (std::size_t at = 0; at < input.size(); at += read_size) {
        reader.push(std::string_view(input).substr(at, read_size));
    }
    return events.events;
}

TEST(RelayInputReads, EventsDoNotDependOnHowReadsCutTheBytes) {
    const std::string input = sample_input();
    const std::vector<std::string> whole = events_of(input, input.size());
    const std::vector<std::string> expected = {
        "opened:",
        "rpc:1\ncall one",
        "stream:QORL / HTTP/1.0\r\nPort: 5\r\n\r\nfirst",
        "named:named",
        "named:two",
        "download:download message",
        "download:",
        "rpc:result 2\nok",
        "stream:" + std::string(300, 's'),
    };
    EXPECT_EQ(whole, expected);
    // The small sizes cut the input inside frame headers and RPC length lines. A size of 1000 puts
    // several frames into one push.
    for (const std::size_t read_size : {1, 2, 5, 6, 7, 1000}) {
        EXPECT_EQ(events_of(input, read_size), expected) << "reads of " << read_size;
    }
}

TEST(RelayInputReads, StreamBytesGoOnBeforeTheirFrameIsWhole) {
    recorder events;
    relay::relay_input reader(events);
    const std::string frame = mux_frame(1, std::string(100'000, 'b'));
    reader.push(relay_test::mux_opening);
    // The pushed 1006 bytes yield 1000 stream bytes, so the other 6 belong to the frame's header.
    // The remaining 99000 payload bytes are never sent, so the event proves that bytes pass on
    // before the frame ends.
    reader.push(std::string_view(frame).substr(0, 1006));
    EXPECT_EQ(events.events.back(), "stream:" + std::string(1000, 'b'));
}

TEST(RelayInputReads, DamageThrows) {
    struct damaged {
        const char* name;
        std::string bytes;
    };
    const std::string opening(relay_test::mux_opening);
    // Each case is one past a limit, or input that cannot be parsed. The three-argument mux_frame
    // declares a length of 20,000,001 but carries no payload, so the header alone must be refused.
    // The RPC case announces 100000 bytes and holds max_partial_rpc + 1 of them.
    const damaged cases[] = {
        {"frame above the limit", opening + mux_frame(1, 20'000'001, "")},
        {"download message above the limit",
         opening + mux_frame(3, std::string(relay::relay_input::max_partial_download + 1, 'd'))},
        {"partial RPC packet above the limit",
         opening + mux_frame(0, "100000\n" +
                                    std::string(relay::relay_input::max_partial_rpc + 1, 'r'))},
        {"RPC length line that is no number", opening + mux_frame(0, "x\n")},
        {"wrong opening", "GET / HTTP/1.0\r\n\r\n"},
    };
    // A new reader for each case keeps a throw from leaving state behind for the next case.
    for (const auto& bad : cases) {
        recorder events;
        relay::relay_input reader(events);
        EXPECT_THROW(reader.push(bad.bytes), mirn::exception) << bad.name;
    }
}

}  // namespace
