/*
 * Tests the plugin host's library and instance lifecycle against probe libraries placed in a
 * scratch folder. It covers loading and its start-up events, load failures, dispatch with or
 * without a queue thread, and channel routing with a bounded backlog for unclaimed channels. It
 * also covers pinning and connecting instances, event and command delivery, and teardown. The
 * fixture loads a probe with a chosen init result; connected_instance also pins it at list index 0
 * and connects it before clearing the journal. Each probe journals the calls it receives, and the
 * tests compare that journal in order.
 */
#include "plugins/host/plugin_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "host_test_support.h"
#include "plugins/host/plugin.h"
#include "plugins/host/plugin_dispatcher.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_lib.h"

namespace {

using host_test::probe_module;
using strings = std::vector<std::string>;

class PluginHostTest : public ::testing::Test {
protected:
    // Copies the probe (under `file_name`), sets its init result and loads it.
    std::shared_ptr<qor::plugin_lib> load(const probe_module& probe, int init_result = 1) {
        probe.set_init_result(init_result);
        return host->load_library(probe.path(), nullptr, "probe_1.0");
    }
    // Loads the probe and creates its connected instance.
    std::shared_ptr<qor::plugin> connected_instance(const probe_module& probe, int init_result = 1) {
        auto lib = load(probe, init_result);
        host->add_pin(lib, 0, "1.0");
        // The connect value 1 is what later shows in the journal as "connected 1".
        host->connect_instance(lib->name(), 1);
        probe.clear_journal();
        return host->instance(lib->name());
    }

    host_test::scratch_folder folder;
    host_test::recording_services services;
    // Built on services, which are declared before it, so the host is destroyed first; the
    // teardown test resets it early on purpose.
    std::unique_ptr<qor::plugin_host> host = std::make_unique<qor::plugin_host>(services);
    probe_module probe{QOR_PROBE_PLUGIN, folder, "libprobe.so"};
};

TEST_F(PluginHostTest, StartUpEventsComeInOrderBeforeStartThenTheLoadOptions) {
    // Debug on adds the debug-log event. The expected journal pins the order: init, then the
    // client, top window, debug-log and window-status events, then start, and only then
    // handle_options with the load options as key=value.
    services.debug = true;
    services.options["probe/load"] = {{"mode", "view"}};
    auto lib = load(probe);
    EXPECT_EQ(lib->name(), "probe");
    EXPECT_EQ(host->library("probe"), lib);
    EXPECT_EQ(probe.journal(),
              (strings{"init", "event client true", "event top_hwnd 4711", "event debug-log true",
                       "event window-status normal", "start", "event handle_options load mode=view"}));
}

TEST_F(PluginHostTest, NoLoadOptionsMeansNoHandleOptionsEvent) {
    // Options under probe/connect are not load options, so start stays the last call.
    services.options["probe/connect"] = {{"mode", "view"}};
    load(probe);
    EXPECT_EQ(probe.journal().back(), "start");
}

TEST_F(PluginHostTest, LoadingFailuresNameWhatFailed) {
    probe_module not_a_plugin{QOR_NOT_A_PLUGIN, folder, "libnot.so"};
    struct case_ {
        std::string path;
        int init_result;
        int code;
        std::string where;
    } cases[] = {
        {not_a_plugin.path(), 1, 20005, "xstd::get_proc"},
        {(folder.path() / "missing.so").string(), 1, 20005, "xstd::auto_lib::auto_lib"},
        {probe.path(), 0, 20006, "plugin_lib::plugin_lib"},
    };
    // Each failure throws mirn::exception naming where it happened. A library that is not a plugin
    // fails in get_proc and a missing file fails in auto_lib, both with 20005. Init result 0 gives
    // 20006 from plugin_lib, with a description about initialization.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.path);
        probe.set_init_result(c.init_result);
        try {
            host->load_library(c.path, nullptr, "x_1");
            ADD_FAILURE() << "loaded";
        } catch (const mirn::exception& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.where(), c.where);
            if (c.code == 20006) {
                EXPECT_NE(e.description().find("error during plugin initialization"),
                          std::string::npos);
            }
        }
    }
    // A failed load leaves no library registered.
    EXPECT_TRUE(host->libraries().empty());
}

TEST_F(PluginHostTest, InitTwoGivesADispatcherThreadThatReceivesInOrder) {
    // Init result 2 makes the library want a queue, so the host runs a dispatcher thread for its
    // instance.
    auto instance = connected_instance(probe, 2);
    EXPECT_TRUE(instance->lib()->wants_queue());
    EXPECT_TRUE(services.logged("running queue thread for plugin probe"));
    ASSERT_EQ(host->set_channel("probe", 7, true), qor::plugin_routing::claim::routed);
    // Holding makes the probe block inside its first delivery. Waiting for that receive ensures
    // "one" is in progress before the next two are routed, so they must queue behind it.
    probe.hold_receive(true);
    host->route(7, "one");
    probe.await_waiting_receives(1);
    host->route(7, "");  // an empty message is an ordinary one
    host->route(7, "three");
    probe.hold_receive(false);
    host->take_down("probe");  // ends the thread once the queue is drained
    EXPECT_EQ(probe.journal(), (strings{"receive [one]", "receive []", "receive [three]", "stop"}));
    // Deliveries ran on the dispatcher thread, not on the test thread.
    EXPECT_NE(probe.last_receive_thread(), static_cast<long>(gettid()));
}

TEST_F(PluginHostTest, DirectPluginsReceiveOnTheDeliveringThread) {
    connected_instance(probe);
    EXPECT_TRUE(services.logged("dispatcher (no thread) for plugin probe"));
    host->set_channel("probe", 9, true);
    host->route(9, "bytes");
    EXPECT_EQ(probe.journal(), strings{"receive [bytes]"});
    // Without a queue the probe receives on the thread that calls route.
    EXPECT_EQ(probe.last_receive_thread(), static_cast<long>(gettid()));
}

TEST_F(PluginHostTest, TakingDownDeliversWhatIsQueuedBeforeStop) {
    connected_instance(probe, 2);
    host->set_channel("probe", 7, true);
    probe.hold_receive(true);
    host->route(7, "a");
    probe.await_waiting_receives(1);
    host->route(7, "b");
    // take_down runs on another thread so the test can release the held probe while it is under
    // way.
    std::thread taking_down([&] { host->take_down("probe"); });
    // Released once the instance is off the routing, so that the deliveries
    // come while take_down is under way.
    while (host->channel_of("probe")) std::this_thread::yield();
    probe.hold_receive(false);
    taking_down.join();
    EXPECT_EQ(probe.journal(), (strings{"receive [a]", "receive [b]", "stop"}));
    EXPECT_EQ(host->instance("probe"), nullptr);
    EXPECT_EQ(host->channel_of("probe"), std::nullopt);
    // The services are told the name together with the channel it held, 7.
    EXPECT_EQ(services.taken_down, strings{"probe 7"});
}

TEST_F(PluginHostTest, HeldMessagesOfAChannelComeFirstOnceAPluginClaimsIt) {
    connected_instance(probe);
    // With no plugin on channel 7 the messages are held in a backlog and logged as unknown.
    host->route(7, "early 1");
    host->route(7, "early 2");
    EXPECT_EQ(host->backlog_messages(7), 2u);
    EXPECT_TRUE(services.logged("** um : 7 early 1"));
    EXPECT_TRUE(probe.journal().empty());

    // Without force a plugin that has no channel yet gets none.
    EXPECT_EQ(host->set_channel("probe", 7, false), qor::plugin_routing::claim::not_forced);
    EXPECT_EQ(host->channel_of("probe"), std::nullopt);
    EXPECT_EQ(host->backlog_messages(7), 2u);

    // A forced claim delivers the two held messages first, in order, then later traffic, and
    // empties the backlog for 7.
    EXPECT_EQ(host->set_channel("probe", 7, true), qor::plugin_routing::claim::routed);
    host->route(7, "late");
    EXPECT_EQ(probe.journal(), (strings{"receive [early 1]", "receive [early 2]", "receive [late]"}));
    EXPECT_TRUE(services.logged("Routing plugin probe from channel none to 7"));
    EXPECT_TRUE(services.logged("Sending unknown messages 2"));
    EXPECT_EQ(host->backlog_messages(7), 0u);

    // With a channel, a move needs no force.
    EXPECT_EQ(host->set_channel("probe", 8, false), qor::plugin_routing::claim::routed);
    // After the move channel 7 is unclaimed again, so new messages are held once more.
    host->route(7, "now unclaimed");
    EXPECT_EQ(host->backlog_messages(7), 1u);
}

TEST_F(PluginHostTest, APluginCannotTakeASessionChannelOrAnotherPluginsChannel) {
    probe_module two{QOR_PROBE_PLUGIN_TWO, folder, "libprobe_two.so"};
    connected_instance(probe);
    connected_instance(two);
    ASSERT_EQ(host->set_channel("probe_two", 9, true), qor::plugin_routing::claim::routed);
    // Channels -2 to 2 are refused, as is 9, which probe_two holds; each refusal leaves probe with
    // no channel.
    for (int channel : {-2, -1, 0, 1, 2, 9}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(host->set_channel("probe", channel, true), qor::plugin_routing::claim::refused);
    }
    EXPECT_EQ(host->channel_of("probe"), std::nullopt);
    EXPECT_EQ(host->channel_of("probe_two"), 9);
    // An unknown name gives no_instance rather than refused.
    EXPECT_EQ(host->set_channel("nobody", 11, true), qor::plugin_routing::claim::no_instance);
    EXPECT_TRUE(services.logged("plugin probe cannot take channel 9: it belongs to plugin probe_two"));
}

TEST_F(PluginHostTest, TheBacklogIsBoundedAndSaysWhatItDrops) {
    // Backlog channels are taken from just above the session channels.
    const int first = qor::plugin_routing::highest_session_channel + 1;
    // The loop routes to max_backlog_channels + 1 distinct channels. The backlog is full of
    // channels when the last one arrives, so that message is dropped and logged.
    for (std::size_t i = 0; i <= qor::plugin_routing::max_backlog_channels; ++i) {
        host->route(first + static_cast<int>(i), "x");
    }
    const int refused = first + static_cast<int>(qor::plugin_routing::max_backlog_channels);
    EXPECT_EQ(host->backlog_messages(refused), 0u);
    EXPECT_TRUE(services.logged("message for unclaimed channel " + std::to_string(refused) +
                                " dropped"));
    // A message of max_backlog_bytes on a channel that already holds one is dropped and logged,
    // and the channel keeps its single earlier message.
    host->route(first, std::string(qor::plugin_routing::max_backlog_bytes, 'y'));
    EXPECT_EQ(host->backlog_messages(first), 1u);
    EXPECT_TRUE(services.logged("bytes for unclaimed channel " + std::to_string(first) +
                                " dropped: the backlog holds"));
    // Clearing empties every channel; first + 1 held one message before.
    host->clear_backlog();
    EXPECT_EQ(host->backlog_messages(first + 1), 0u);
}

TEST_F(PluginHostTest, AddPinRefusesASecondInstanceAndTellsThePluginThePeerVersion) {
    auto lib = load(probe);
    probe.clear_journal();
    // The pin takes list index 3 and stays unconnected with negotiation pending. The plugin is
    // asked check_peer and told the peer version, 3.0.4 here.
    auto instance = host->add_pin(lib, 3, "1.0");
    EXPECT_EQ(instance->list_index(), 3);
    EXPECT_FALSE(instance->connected());
    EXPECT_TRUE(instance->negotiation_pending());
    EXPECT_EQ(probe.journal(), (strings{"check_peer -1", "event remote-version 3.0.4"}));
    EXPECT_TRUE(services.logged("add_pin plugin name: probe, version: 1.0"));
    // A second pin of the same library throws 20005 from add_pin and keeps the first instance
    // registered.
    try {
        host->add_pin(lib, 3, "1.0");
        ADD_FAILURE() << "second instance created";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "CQORDialog::add_pin");
    }
    EXPECT_TRUE(services.logged("add_pin plugin already loaded!"));
    EXPECT_EQ(host->instance("probe"), instance);
}

TEST_F(PluginHostTest, ALegacyPeerConnectsTheInstanceAtOnce) {
    struct case_ {
        std::string version;
        bool legacy;
    } cases[] = {{"", true}, {"2.2.9", true}, {"2.3", false}, {"3.0.4", false}};
    services.options["probe/connect"] = {{"k", "v"}};
    auto lib = load(probe);
    // Versions below 2.3, the empty one included, count as legacy. Those instances connect at once
    // with -1 and receive the connect options before remote-version; from 2.3 on, the instance
    // waits for negotiation.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.version);
        services.version = c.version;
        probe.clear_journal();
        auto instance = host->add_pin(lib, 0, "1.0");
        EXPECT_EQ(instance->connected(), c.legacy);
        strings expected{"check_peer -1"};
        if (c.legacy) {
            expected.push_back("connected -1");
            expected.push_back("event handle_options connect k=v");
        }
        expected.push_back("event remote-version " + c.version);
        EXPECT_EQ(probe.journal(), expected);
        // Taking the instance down lets the next case pin the same library again, which a second
        // add_pin would refuse.
        host->take_down("probe");
    }
}

TEST_F(PluginHostTest, AnInstanceThatIsNotConnectedGetsNoBytes) {
    auto lib = load(probe);
    host->add_pin(lib, 0, "1.0");
    host->set_channel("probe", 7, true);
    probe.clear_journal();
    // Bytes for an instance that has a channel but is not connected are dropped and logged with
    // their count.
    host->route(7, "x");
    EXPECT_TRUE(probe.journal().empty());
    EXPECT_TRUE(services.logged("plugin probe: 1 bytes not delivered"));
}

TEST_F(PluginHostTest, CommandEventsWaitForTheConnect) {
    auto lib = load(probe);
    host->add_pin(lib, 0, "1.0");
    probe.clear_journal();
    // Before connect the command is kept as pending; connect delivers it right after the connected
    // call and clears it.
    host->send_command_event("probe", "view");
    EXPECT_TRUE(probe.journal().empty());
    EXPECT_EQ(host->pending_command("probe"), "view");
    host->connect_instance("probe", 1);
    EXPECT_EQ(probe.journal(), (strings{"connected 1", "event command-event view"}));
    EXPECT_EQ(host->pending_command("probe"), std::nullopt);
}

TEST_F(PluginHostTest, EventsReachLibrariesAndInstances) {
    probe_module two{QOR_PROBE_PLUGIN_TWO, folder, "libprobe_two.so"};
    connected_instance(probe);
    auto two_lib = load(two);
    host->add_pin(two_lib, 1, "1.0");  // not connected
    two.clear_journal();

    // deliver_event returns -1 for an unknown name.
    EXPECT_EQ(host->deliver_event("nobody", qor::make_event("x")), -1);
    // true limits delivery to connected instances, so the pinned but unconnected probe_two gets
    // only to-all. Library events reach every loaded library.
    host->deliver_to_instances(qor::make_event("to-connected"), true);
    host->deliver_to_instances(qor::make_event("to-all"), false);
    host->deliver_to_libraries(qor::make_event("update-language"));
    EXPECT_EQ(probe.journal(),
              (strings{"event to-connected", "event to-all", "event update-language"}));
    EXPECT_EQ(two.journal(), (strings{"event to-all", "event update-language"}));
}

TEST_F(PluginHostTest, CompatibilityCommandsGoToTheirTarget) {
    connected_instance(probe);
    mirn::packet forwarded;
    mirn::push(forwarded, "second");
    mirn::push(forwarded, "first");
    mirn::push(forwarded, "probe");
    // After the fwd_cmd prefix, the first pop is the plugin name and the rest becomes a
    // compatibility-cmd event. The pushes are reversed so the plugin sees first, then second.
    host->deliver_compatibility_command("fwd_cmd " + forwarded);
    // An unknown plugin is dropped with a log line and a bare prefix logs a missing name. Plain
    // text goes to desktop, which is not loaded, so probe gets one event.
    host->deliver_compatibility_command("fwd_cmd " + qor::make_event("nobody"));
    host->deliver_compatibility_command("fwd_cmd ");
    host->deliver_compatibility_command("plain text");  // for "desktop", not loaded
    EXPECT_EQ(probe.journal(), strings{"event compatibility-cmd first second"});
    EXPECT_TRUE(services.logged("compatibility command for plugin nobody dropped"));
    EXPECT_TRUE(services.logged("\"fwd_cmd \" without a plugin name"));
}

TEST_F(PluginHostTest, ALoadedPluginRegistersAFurtherPluginOfItsLibrary) {
    auto lib = load(probe);
    // With 0 the registration returns 0 and queues one request beginning with load_plugin_request,
    // rather than loading at once.
    EXPECT_EQ(probe.load_extra(0), 0);
    auto requests = services.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind(qor::plugin_host::load_plugin_request, 0), 0u);
    // Handling it registers probe_extra as a child of probe, with no module of its own and no
    // queue.
    EXPECT_TRUE(host->handle_request(requests[0]));
    auto extra = host->library("probe_extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->parent(), lib);
    EXPECT_EQ(extra->module(), nullptr);
    EXPECT_FALSE(extra->wants_queue());

    // A second registration of the same name changes nothing.
    probe.load_extra(0);
    // Registering the same name again is handled but adds no library, leaving two.
    EXPECT_TRUE(host->handle_request(services.take_requests().at(0)));
    EXPECT_EQ(host->libraries().size(), 2u);

    // Pinning the parent also creates the extra plugin's instance at list index -1 and records its
    // name on the parent instance.
    auto instance = host->add_pin(lib, 0, "1.0");
    EXPECT_EQ(instance->additional_plugins(), std::set<std::string>{"probe_extra"});
    auto extra_instance = host->instance("probe_extra");
    ASSERT_NE(extra_instance, nullptr);
    EXPECT_EQ(extra_instance->list_index(), -1);
}

TEST_F(PluginHostTest, LoadPluginWithAWrongModuleHandleIsRefused) {
    load(probe);
    // Handle 8 matches no loaded library, so the request is handled but registers nothing.
    probe.load_extra(8);
    EXPECT_TRUE(host->handle_request(services.take_requests().at(0)));
    EXPECT_EQ(host->library("probe_extra"), nullptr);
    EXPECT_TRUE(services.logged("load-plugin: no loaded plugin library has the module handle"));
    // A request name the host does not know is not handled and returns false.
    EXPECT_FALSE(host->handle_request("module_plugin_other"));
}

TEST_F(PluginHostTest, TeardownStopsInstancesAndShutsLibrariesDown) {
    connected_instance(probe);
    // Destroying the host stops the connected instance before shutting its library down.
    host.reset();
    EXPECT_EQ(probe.journal(), (strings{"stop", "shutdown"}));
}

}  // namespace
