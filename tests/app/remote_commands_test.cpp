// The requests that change this program's settings: the packet-size fix and
// the address opened at the end of a session.
#include "app/remote_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The rows show max_write clamped to 100 to 65536, with send_buffer two thirds of it, truncated.
// For example, 1 becomes 100 and 66, and 4294967746 becomes 65536 and 43690, not 450. Level is 2
// up to 150 and 1 above, as 150 and 151 show.
TEST(RemoteCommands, PacketSizeFixesAreReadInSixtyFourBitsAndClamped) {
    struct fix_case {
        const char* request;
        int max_write;
        int send_buffer;
        bool no_delay;
        int level;
    };
    // Zero, negative and "normal" leave max_write at the int maximum with no send buffer, no
    // no_delay and level 0.
    const fix_case cases[] = {
        {"adsl_fix normal", 2147483647, 0, false, 0},
        {"adsl_fix 0", 2147483647, 0, false, 0},
        {"adsl_fix -5", 2147483647, 0, false, 0},
        {"adsl_fix 450", 450, 300, true, 1},
        {"adsl_fix 150", 150, 100, true, 2},
        {"adsl_fix 151", 151, 100, true, 1},
        {"adsl_fix 1", 100, 66, true, 2},                          // a stall-sized limit
        {"adsl_fix 99999999999999999999999", 65536, 43690, true, 1},  // no overflow
        {"adsl_fix 4294967746", 65536, 43690, true, 1},             // 2^32 + 450 is no 450
    };
    for (const auto& c : cases) {
        const auto fix = qor::read_adsl_fix(c.request);
        ASSERT_TRUE(fix) << c.request;
        EXPECT_EQ(fix->max_write, c.max_write) << c.request;
        EXPECT_EQ(fix->send_buffer, c.send_buffer) << c.request;
        EXPECT_EQ(fix->no_delay, c.no_delay) << c.request;
        EXPECT_EQ(fix->level, c.level) << c.request;
    }
    // A request with no argument, or a different command, yields no fix at all.
    EXPECT_FALSE(qor::read_adsl_fix("adsl_fix"));
    EXPECT_FALSE(qor::read_adsl_fix("version 3.0.4"));
}

TEST(RemoteCommands, OnlyWebAddressesAreOpenedAtTheEnd) {
    EXPECT_EQ(qor::read_open_at_end("open_at_end https://example.org/survey?id=1"),
              "https://example.org/survey?id=1");
    // The scheme check ignores case, and the address is returned as given.
    EXPECT_EQ(qor::read_open_at_end("open_at_end HTTP://example.org/"), "HTTP://example.org/");
    for (const char* refused : {"open_at_end file:///etc/passwd", "open_at_end javascript:x",
                                "open_at_end /usr/bin/xterm", "open_at_end -new-window",
                                "open_at_end "}) {
        // A refused address yields an empty string, which is still a value.
        EXPECT_EQ(qor::read_open_at_end(refused), "") << refused;
    }
    // Without the space after the keyword the text is not this request, so the result is an empty
    // optional rather than an empty string.
    EXPECT_FALSE(qor::read_open_at_end("open_at_endhttp://x"));
}

}  // namespace
