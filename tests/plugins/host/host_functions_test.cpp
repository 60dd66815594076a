/*
 * Checks the C function table that a loaded plugin calls, as the probe plugin sees it, against a
 * plugin_host backed by recording services. The fixture loads the probe and takes the table the
 * probe was handed, which must be the host's single qor::host_interface(). The tests cover buffer
 * copying, the order of configuration lookups, log and chat, how host_send picks a channel and
 * waits on a full one, calls made after the host is gone, and the rule of one host at a time.
 */
#include "plugins/host/host_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstring>
#include <memory>
#include <string>

#include "core/exception.h"
#include "host_test_support.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_lib.h"
#include "rpt/safe_channel.h"
#include "rpt/safe_channel_limits.h"

namespace {

using host_test::probe_module;

// A safe channel that only queues what it is given.
class silent_sink : public rptSafeChannelSink {
public:
    // Every callback is empty, so whatever is sent only piles up in the channel, where
    // queued_bytes can count it.
    void raw_received(const std::string&) override {}
    void packet_received(int, const std::string&) override {}
    void channel_status(const std::string&) override {}
    void ready() override {}
};

class HostFunctionsTest : public ::testing::Test {
protected:
    // The probe's init result has to be set before load_library, because the host runs the probe's
    // init while loading it.
    void SetUp() override {
        probe.set_init_result(1);
        host->load_library(probe.path(), nullptr, "probe_1.0");
        functions = probe.host();
        ASSERT_EQ(functions, &qor::host_interface());
    }

    host_test::scratch_folder folder;
    host_test::recording_services services;
    // The host lives in a unique_ptr so a test can destroy it midway; it is declared after
    // services and folder, which it and the probe depend on, so those are destroyed after it.
    std::unique_ptr<qor::plugin_host> host = std::make_unique<qor::plugin_host>(services);
    probe_module probe{QOR_PROBE_PLUGIN, folder, "libprobe.so"};
    const qorglint_host_interface* functions = nullptr;
};

// "Grüße" takes 7 bytes, as ü and ß take two each; success returns 8, the text plus its
// terminator. A positive size that is too small, a missing key (the services throw) or a null key
// all give -1 and leave just a terminator at buffer[0].
TEST_F(HostFunctionsTest, TranslateCopiesOnlyWhenTextAndTerminatorFit) {
    services.texts["greeting"] = "Grüße";  // 7 bytes of UTF-8
    const int length = 7;
    struct case_ {
        const char* key;
        int size;
        int result;
        std::string buffer;  // what the buffer holds afterwards
    } cases[] = {
        {"greeting", length + 1, length + 1, "Grüße"},
        {"greeting", 64, length + 1, "Grüße"},
        {"greeting", length, -1, ""},  // no room for the terminator
        {"greeting", 1, -1, ""},
        {"missing", 64, -1, ""},
        {nullptr, 64, -1, ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.key ? c.key : "(null)"));
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(functions->host_translate(c.key, buffer, c.size), c.result);
        EXPECT_EQ(std::string(buffer), c.buffer);
    }
}

// For size 0 or below, translate returns -1, get_config returns 0, and neither writes a single
// byte.
TEST_F(HostFunctionsTest, BufferFunctionsWriteNothingForSizeZeroOrNegative) {
    services.texts["k"] = "text";
    services.configuration["k"] = "value";
    for (int size : {0, -1, -100}) {
        SCOPED_TRACE(size);
        char buffer[4] = {'#', '#', '#', '\0'};
        EXPECT_EQ(functions->host_translate("k", buffer, size), -1);
        EXPECT_EQ(functions->host_get_config("k", buffer, size), 0);
        EXPECT_STREQ(buffer, "###");
    }
}

// A command-line key takes the following argument as its value and wins over the configuration,
// returning 1 whatever the length. A configuration value returns the number of bytes copied:
// "configured value" gives 16, and cut to size 11 it gives 10 ("configured").
TEST_F(HostFunctionsTest, GetConfigReadsTheCommandLineFirstThenTheConfiguration) {
    services.arguments = {"--connect", "123", "plugin-mode", "fast", "plugin-last"};
    services.configuration = {{"plugin-mode", "slow"}, {"from-file", "configured value"}};
    struct case_ {
        const char* key;
        int size;
        int result;
        std::string buffer;
    } cases[] = {
        {"plugin-mode", 16, 1, "fast"},
        {"plugin-mode", 3, 1, "fa"},          // cut to size - 1
        {"plugin-last", 16, 1, ""},           // the last argument: an empty value
        {"PLUGIN-MODE", 16, 0, ""},           // case-sensitive, and not configured
        {"from-file", 64, 16, "configured value"},
        {"from-file", 11, 10, "configured"},
        {"absent", 16, 0, ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.key + std::string("/") + std::to_string(c.size));
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(functions->host_get_config(c.key, buffer, c.size), c.result);
        EXPECT_EQ(std::string(buffer), c.buffer);
    }
}

// Null name and text are logged as empty strings, giving "<> "; a chat flag of 1 is recorded as
// "own" and 0 as "message".
TEST_F(HostFunctionsTest, LogAndChatReachTheSession) {
    functions->host_log("probe", "hello");
    functions->host_log(nullptr, nullptr);
    functions->host_chat(nullptr, "typed", 1);
    functions->host_chat(nullptr, "notice", 0);
    EXPECT_TRUE(services.logged("<probe> hello"));
    EXPECT_TRUE(services.logged("<> "));
    EXPECT_EQ(services.chat_lines, (std::vector<std::string>{"own typed", "message notice"}));
}

// queued_bytes traced step by step: 0 after the dropped send, 7 after "request", 10 after "own".
// The send of length -1 and the one over rpt::max_packet_size leave it at 10, each with only a log
// line.
TEST_F(HostFunctionsTest, SendUsesThePluginsChannelOrTheRequestChannelWhileConnected) {
    mirn::object<rptSafeChannel> channel(
        new rptSafeChannel(-2, mirn::object<rptSafeChannelSink>(new silent_sink)));
    channel->prepare(false, -1, "");
    functions->host_send("probe", "before", 6);  // no safe channel yet: nothing
    host->set_peer_channel(channel);

    services.status = 5;  // not connected, no channel: dropped
    functions->host_send("probe", "dropped", 7);
    EXPECT_EQ(channel->queued_bytes(), 0u);
    services.status = 6;  // connected: the request channel
    functions->host_send("probe", "request", 7);
    EXPECT_EQ(channel->queued_bytes(), 7u);

    host->add_pin(host->library("probe"), 0, "1.0");
    host->set_channel("probe", 5, true);
    services.status = 7;  // a channel of its own is always used
    functions->host_send("probe", "own", 3);
    EXPECT_EQ(channel->queued_bytes(), 10u);

    functions->host_send("probe", "x", -1);
    EXPECT_TRUE(services.logged("plugin probe sent -1 bytes from a buffer: nothing sent"));
    const std::string too_big(rpt::max_packet_size + 1, 'b');
    functions->host_send("probe", too_big.data(), static_cast<int>(too_big.size()));
    EXPECT_TRUE(services.logged("plugin probe: " + std::to_string(too_big.size()) +
                                " bytes for channel 5 not sent"));
    EXPECT_EQ(channel->queued_bytes(), 10u);
    host->set_peer_channel({});
}

// A plugin that sends faster than the channel drains waits in host_send
// while the channel holds more than the bound; it goes on (dropping, with a
// log line) once the session's channel is gone.
TEST_F(HostFunctionsTest, SendWaitsWhileTheChannelIsFull) {
    // The channel is never started, so nothing drains and the queued bytes only grow.
    mirn::object<rptSafeChannel> channel(
        new rptSafeChannel(-2, mirn::object<rptSafeChannelSink>(new silent_sink)));
    channel->prepare(false, -1, "");  // never started: nothing drains
    host->set_peer_channel(channel);
    host->add_pin(host->library("probe"), 0, "1.0");
    host->set_channel("probe", 5, true);

    const std::string megabyte(1 << 20, 'm');
    const std::size_t bound = qor::plugin_host::max_queued_send_bytes;
    std::atomic<int> sent{0};
    std::thread plugin_thread([&] {
        for (int i = 0; i < 12; ++i) {
            functions->host_send("probe", megabyte.data(), static_cast<int>(megabyte.size()));
            ++sent;
        }
    });
    while (channel->queued_bytes() <= bound) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(sent.load(), 12);
    EXPECT_LE(channel->queued_bytes(), bound + megabyte.size());

    // Detaching the channel releases the waiting sender; its remaining sends are dropped with the
    // log line below, and all 12 calls return.
    host->set_peer_channel({});
    plugin_thread.join();
    EXPECT_EQ(sent.load(), 12);
    EXPECT_TRUE(services.logged("bytes for channel 5 not sent: the session's channel ended"))
        << ::testing::PrintToString(services.log_lines);
}

// Once the host is gone, the table still works but does nothing: host_command, host_translate and
// host_get_config return 0 (translate here gives 0, not -1), the buffer stays untouched, and
// nothing is logged or chatted.
TEST_F(HostFunctionsTest, CallsAfterTheHostHasGoneDoNothing) {
    host.reset();
    char buffer[8] = "#######";
    const std::string command = "whatever";
    EXPECT_EQ(functions->host_command("probe", command.data(), 8), 0);
    EXPECT_EQ(functions->host_translate("k", buffer, 8), 0);
    EXPECT_EQ(functions->host_get_config("k", buffer, 8), 0);
    functions->host_log("probe", "late");
    functions->host_chat(nullptr, "late", 1);
    functions->host_send("probe", "late", 4);
    EXPECT_STREQ(buffer, "#######");
    EXPECT_FALSE(services.logged("late"));
    EXPECT_TRUE(services.chat_lines.empty());

    // A new host is reached again.
    qor::plugin_host second(services);
    functions->host_log("probe", "again");
    EXPECT_TRUE(services.logged("<probe> again"));
}

// Constructing a second host while the fixture's host exists throws mirn::exception with code
// 20005, and the first host stays attached and keeps receiving calls.
TEST_F(HostFunctionsTest, OnlyOneHostAtATime) {
    try {
        qor::plugin_host second(services);
        ADD_FAILURE() << "a second host was attached";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
    }
    functions->host_log("probe", "still the first");
    EXPECT_TRUE(services.logged("still the first"));
}

}  // namespace
