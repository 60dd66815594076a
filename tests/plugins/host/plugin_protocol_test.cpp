// The agreement on plugins between a desk and a client: one side in this
// process with its real plugin host and the probe plugin, the other side
// played by the test with the messages it would send.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "plugins/host/plugin.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_messages.h"
#include "plugins/host/plugin_protocol.h"
#include "tests/plugins/host/host_test_support.h"

namespace {

using namespace qor::plugin_messages;
using host_test::probe_module;
using host_test::recording_services;
using host_test::scratch_folder;

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One side of a session: the host, the plugin list with the probe in it,
// the protocol, and the messages it sent to the other side.
class side : public qor::plugin_protocol_session {
    // An instance that went down is told to the other side, as the session does.
    class services : public recording_services {
    public:
        explicit services(side& owner) : owner_(owner) {}
        void instance_taken_down(const std::string& name, std::optional<int> channel) override {
            recording_services::instance_taken_down(name, channel);
            std::vector<qor::plugin_messages::channel> down;
            if (channel) down.push_back({name, *channel});
            owner_.send_to_peer(encode_channels(down_prefix, down));
            owner_.protocol->instance_taken_down(name);
        }

    private:
        side& owner_;
    };

public:
    side(bool client, const scratch_folder& folder, const std::string& file)
        : probe(QOR_PROBE_PLUGIN, folder, file), services_(*this) {
        services_.client = client;
        services_.status = 6;
        host = std::make_unique<qor::plugin_host>(services_);
        lib = host->load_library(probe.path(), nullptr, "probe_5");
        list.add_server_plugins({{{"name", "probe"}, {"version", "5"}}}, qor::local_flavor,
                                [](const std::string&) { return std::string(); },
                                [](const std::string&) {});
        protocol = std::make_unique<qor::plugin_protocol>(list, *host, *this);
        protocol->list_rebuilt();
    }

    // plugin_protocol_session
    void log(const std::string& line) override { log_lines.push_back(line); }
    bool is_client() const override { return services_.client; }
    int connection_status() const override { return services_.status; }
    std::string peer_version() const override { return "3.0.4"; }
    void send_to_peer(const std::string& message) override { outbox.push_back(message); }
    void show_plugin_message(const std::string& key) override { messages.push_back(key); }
    void start_downloads() override { ++download_starts; }
    void queue_plugin_load() override { outbox_local.push_back("module_plugin_load"); }

    std::vector<std::string> journal() const { return probe.journal(); }
    bool logged(const std::string& line) const { return has(log_lines, line); }

    probe_module probe;
    qor::plugin_list list;
    services services_;  // before the host, which calls it until its end
    std::unique_ptr<qor::plugin_protocol> protocol;
    std::deque<std::string> outbox;
    std::deque<std::string> outbox_local;
    std::vector<std::string> log_lines;
    std::vector<std::string> messages;
    int download_starts = 0;
    std::shared_ptr<qor::plugin_lib> lib;
    // Last: it goes first, while what its instances call back still exists.
    std::unique_ptr<qor::plugin_host> host;
};

// One side with its real host (one host per process); the test plays the
// other side with the messages it would send.
struct PluginProtocol : ::testing::TestWithParam<bool> {
    // The messages `me` sent since the last call, its own
    // "module_plugin_load" handled on the way.
    std::vector<std::string> said() {
        while (!me.outbox_local.empty()) {
            const std::string local = me.outbox_local.front();
            me.outbox_local.pop_front();
            me.protocol->handle(local);
        }
        std::vector<std::string> out(me.outbox.begin(), me.outbox.end());
        me.outbox.clear();
        return out;
    }
    std::vector<std::string> journal() const { return me.journal(); }

    scratch_folder folder;
    side me{GetParam(), folder, "probe.so"};
};

std::string channels_message(std::string_view prefix, const std::string& name, int number) {
    return encode_channels(prefix, {{name, number}});
}

// The side that wants the plugin asks; after the other side's accept it
// gives the pair the next channel of the process, routes it, and connects
// at the other side's "init_ok"; bytes then reach the probe on it.
TEST_P(PluginProtocol, TheRequestingSideAssignsTheChannel) {
    me.protocol->set_wanted("probe", true);
    me.protocol->handle("module_plugin_load");
    EXPECT_EQ(said(), std::vector<std::string>{encode_requests({{"probe", 5}})});
    EXPECT_TRUE(me.logged("requesting probe"));

    const int before = qor::plugin_protocol::channel_counter();
    me.protocol->handle(encode_acceptances({{"probe", 4, true}}));
    const int channel = qor::plugin_protocol::channel_counter();
    // A client takes the odd numbers from 101 on, a desk the even ones.
    EXPECT_EQ(channel, before == 100 && GetParam() ? 103 : before + 2);
    EXPECT_EQ(said(), std::vector<std::string>{channels_message(channels_prefix, "probe", channel)});
    EXPECT_EQ(me.host->channel_of("probe"), channel);
    EXPECT_FALSE(has(journal(), "connected 1"));

    me.protocol->handle(channels_message(init_ok_prefix, "probe", channel));
    const std::vector<std::string> calls = journal();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "connected 1"), 1)
        << ::testing::PrintToString(calls);
    me.host->route(channel, "from the twin");
    EXPECT_TRUE(has(journal(), "receive [from the twin]"));
}

// The side asked by the other accepts with its own protocol number and
// check_peer's answer, takes the channel it is given and confirms it.
TEST_P(PluginProtocol, TheAskedSideAcceptsAndTakesTheGivenChannel) {
    me.protocol->handle(encode_requests({{"probe", 9}}));
    EXPECT_TRUE(has(journal(), "check_peer 9"));
    EXPECT_EQ(said(), std::vector<std::string>{encode_acceptances({{"probe", 5, true}})});
    EXPECT_TRUE(me.host->instance("probe"));

    me.protocol->handle(channels_message(channels_prefix, "probe", 141));
    EXPECT_EQ(said(), std::vector<std::string>{channels_message(init_ok_prefix, "probe", 141)});
    EXPECT_EQ(me.host->channel_of("probe"), 141);
    EXPECT_TRUE(has(journal(), "connected 1"));
    // The plugin stays while the session wants it: a later synchronisation
    // keeps the instance the other side connected to.
    me.protocol->handle("module_plugin_load");
    EXPECT_TRUE(me.host->instance("probe"));

    // Until the other side takes it down.
    me.protocol->handle(channels_message(down_prefix, "probe", 141));
    said();
    EXPECT_FALSE(me.host->instance("probe"));
    EXPECT_TRUE(has(journal(), "stop"));
}

// The other side cannot hand out one of the session's own channels: the
// assignment is answered with -1 and the instance stays unconnected.
TEST_P(PluginProtocol, ASessionChannelIsNotTaken) {
    me.protocol->handle(encode_requests({{"probe", 9}}));
    said();
    me.protocol->handle(channels_message(channels_prefix, "probe", 2));
    EXPECT_EQ(said(), std::vector<std::string>{channels_message(init_ok_prefix, "probe", -1)});
    EXPECT_FALSE(me.host->channel_of("probe"));
    EXPECT_TRUE(has(journal(), "connected 0"));
    EXPECT_FALSE(me.host->instance("probe")->connected());
}

// Neither side can work with the other's protocol: no channel, connected(0),
// and the instance stays unconnected; the asked side says -1 back.
TEST_P(PluginProtocol, ARefusalOnBothSidesGivesConnectedZero) {
    me.probe.set_check_peer(0);
    me.protocol->set_wanted("probe", true);
    me.protocol->handle("module_plugin_load");
    said();
    me.protocol->handle(encode_acceptances({{"probe", 4, false}}));
    EXPECT_EQ(said(), std::vector<std::string>{channels_message(channels_prefix, "probe", -1)});
    me.protocol->handle(channels_message(init_ok_prefix, "probe", -1));
    EXPECT_TRUE(has(journal(), "connected 0")) << ::testing::PrintToString(journal());
    EXPECT_FALSE(me.host->instance("probe")->connected());
    EXPECT_FALSE(me.host->channel_of("probe"));
}

// A second press of a running plugin's button stops it and tells the other
// side; a click while it starts only explains; a command reaches the
// running instance.
TEST_P(PluginProtocol, ButtonActions) {
    me.protocol->set_wanted("probe", true);
    me.protocol->handle("module_plugin_load");
    said();
    me.protocol->button_action("probe", 1009, "send /tmp/x");
    EXPECT_EQ(me.messages, std::vector<std::string>{"PLUGIN_INIT"});
    me.protocol->handle(encode_acceptances({{"probe", 4, true}}));
    const int channel = qor::plugin_protocol::channel_counter();
    said();
    me.protocol->handle(channels_message(init_ok_prefix, "probe", channel));

    me.protocol->button_action("probe", 1009, "send /tmp/x");
    EXPECT_TRUE(has(journal(), "event command-event send /tmp/x"))
        << ::testing::PrintToString(journal());
    me.protocol->button_action("probe", 1009, "");
    EXPECT_EQ(said(), std::vector<std::string>{channels_message(down_prefix, "probe", channel)});
    EXPECT_FALSE(me.host->instance("probe"));
    me.protocol->button_action("unknown", 1009, "");
    EXPECT_EQ(me.messages.back(), "PLUGIN_DISABLED");
}

// Payloads that cannot be read are logged and answered with nothing.
TEST_P(PluginProtocol, MalformedMessagesChangeNothing) {
    for (const std::string& message :
         {std::string(request_prefix) + "garbage", std::string(accept_prefix),
          std::string(channels_prefix) + "\x05", std::string(check_prefix) + "\xff\xff\xff\xff\x04",
          std::string(down_prefix) + "x"}) {
        EXPECT_TRUE(me.protocol->handle(message));
        EXPECT_TRUE(said().empty()) << message;
    }
    EXPECT_FALSE(me.host->instance("probe"));
    EXPECT_FALSE(me.protocol->handle("module_plugin_unknown"));
}

INSTANTIATE_TEST_SUITE_P(Sides, PluginProtocol, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Client" : "Desk"; });

TEST(PluginMessages, EncodeAndDecodeInTheOrderTheReceiverPops) {
    const std::vector<request> requests{{"desktop", 3}, {"audio", -1}};
    EXPECT_EQ(decode_requests(encode_requests(requests).substr(request_prefix.size())), requests);
    const std::vector<acceptance> acceptances{{"desktop", 3, true}, {"video", 2, false}};
    EXPECT_EQ(decode_acceptances(encode_acceptances(acceptances).substr(accept_prefix.size())),
              acceptances);
    const std::vector<channel> channels{{"desktop", 103}, {"audio", -1}};
    EXPECT_EQ(decode_channels(encode_channels(init_ok_prefix, channels).substr(init_ok_prefix.size())),
              channels);
    EXPECT_EQ(decode_check(encode_check({"a", "b"}).substr(check_prefix.size())),
              (std::vector<std::string>{"a", "b"}));
    // The count comes first off the end, then the first element.
    mirn::packet payload = encode_requests({{"x", 7}}).substr(request_prefix.size());
    EXPECT_EQ(mirn::pop<std::uint32_t>(payload), 1u);
    EXPECT_EQ(mirn::pop<std::int32_t>(payload), 7);
    EXPECT_EQ(mirn::pop<std::string>(payload), "x");
}

}  // namespace
