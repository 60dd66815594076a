/*
 * Exercises the host's command entry point the way a loaded, connected probe plugin calls it. Each
 * test builds an event packet, hands it with the caller's name to host_command, and checks the
 * returned int along with what the recording services and the host have recorded. SetUp loads the
 * probe, pins and connects one instance named probe, then clears the probe's journal so each test
 * sees only the calls its own commands cause.
 */
#include "plugins/host/plugin_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/packet.h"
#include "host_test_support.h"
#include "plugins/host/plugin.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_lib.h"

namespace {

using host_test::probe_module;
using strings = std::vector<std::string>;

// Commands given through the host table, as the probe plugin gives them.
class PluginCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Init result 1 loads the probe as a plugin whose instance gets no dispatcher thread; 2
        // would ask for a queue.
        probe.set_init_result(1);
        auto lib = host->load_library(probe.path(), nullptr, "probe_1.0");
        host->add_pin(lib, 0, "1.0");
        host->connect_instance("probe", 1);
        // Clearing here drops the start-up and connect events, so the assertions see only what the
        // commands cause.
        probe.clear_journal();
    }
    int command(const std::string& packet, const char* caller = "probe") {
        // The length is passed separately because packets are raw bytes and may hold nulls; caller
        // is the plugin the command is charged to, and command_owner reports it later.
        return probe.host()->host_command(caller, packet.data(), static_cast<int>(packet.size()));
    }

    host_test::scratch_folder folder;
    host_test::recording_services services;
    // Declared after services, which it is built on, so it is destroyed before them.
    std::unique_ptr<qor::plugin_host> host = std::make_unique<qor::plugin_host>(services);
    probe_module probe{QOR_PROBE_PLUGIN, folder, "libprobe.so"};
};

TEST_F(PluginCommandsTest, AllocateCommandHandsOutConsecutiveIds) {
    // Ids start at 2000 and each call reserves a block: the first 3 are 2000..2002 and the next 3
    // are 2003..2005. So 2005 belongs to probe and 2006 is still free.
    EXPECT_EQ(command(qor::make_event("allocate-command", 3)), 2000);
    EXPECT_EQ(command(qor::make_event("allocate-command", 3)), 2003);
    EXPECT_EQ(host->command_owner(2005), "probe");
    EXPECT_EQ(host->command_owner(2006), std::nullopt);
    // A count of zero or below reserves nothing and returns the next free id, 2006, without
    // advancing it.
    for (int none : {0, -1, -2147483647}) {
        EXPECT_EQ(command(qor::make_event("allocate-command", none)), 2006);
    }
    // One more than max_command_ids_per_call is refused with 0 and logged; the log text shows that
    // limit as 1000. The refusal leaves the next free id at 2006.
    EXPECT_EQ(command(qor::make_event("allocate-command", qor::plugin_host::max_command_ids_per_call + 1)), 0);
    EXPECT_TRUE(services.logged("allocate-command: plugin probe asked for 1001 ids"));
    EXPECT_EQ(command(qor::make_event("allocate-command", 1)), 2006);
}

TEST_F(PluginCommandsTest, CommandIdsStayBelowTheMenuLimit) {
    int first = 0;
    // Takes blocks of 1000 until the host refuses; the last id of each block, first + 999, must
    // stay below command_id_limit.
    while ((first = command(qor::make_event("allocate-command", 1000))) != 0) {
        EXPECT_LT(first + 999, static_cast<int>(qor::plugin_host::command_id_limit));
    }
    // A count of 0 returns the next free id, so command_id_limit - left is exactly the room that
    // remains. That request must still be granted, and one more id after it is refused.
    const int left = command(qor::make_event("allocate-command", 0));
    EXPECT_GT(command(qor::make_event("allocate-command", static_cast<int>(qor::plugin_host::command_id_limit) - left)), 0);
    EXPECT_EQ(command(qor::make_event("allocate-command", 1)), 0);
}

TEST_F(PluginCommandsTest, UnknownMalformedAndWindowCommandsGiveZero) {
    // Every case must be answered with 0. They cover an empty packet, stray bytes, an unknown
    // name, missing or wrongly typed arguments, and commands this entry point does not carry out.
    const std::string cases[] = {
        "",
        "\x01",
        qor::make_event("no-such-command", 5),
        qor::make_event("allocate-command"),           // its count is missing
        qor::make_event("allocate-command", true),     // not an int
        qor::make_event("MessageBox", 1, "text"),      // short
        qor::make_event("set-channel"),
        qor::make_event("load-plugin", std::uint64_t{1}),
        qor::make_event("update-gui-itm", "IDC_NOTHING", 0x10000000u, 0x10000000u),
        qor::make_event("append-menu", "A/B", "item"),
        std::string(100, '\xff'),
    };
    for (const std::string& packet : cases) {
        EXPECT_EQ(command(packet), 0);
    }
    // No case may leave a side effect: no queued GUI request, no message box and no allocated
    // command id.
    EXPECT_TRUE(services.take_requests().empty());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(host->command_owner(2000), std::nullopt);
}

TEST_F(PluginCommandsTest, SkinAndDockCommandsGoToTheProgramWithTheirArguments) {
    const char* const names[] = {"allocate-bottom-dock", "skin-data", "skin-language", "skin-thread",
                                 "skin-window", "skin-repaint", "skin-enable", "skin-static",
                                 "skin-set-xform", "skin-button", "skin-button-image", "skin-button-tip",
                                 "rgn-window", "plugin-active"};
    strings expected;
    for (const char* name : names) {
        std::string packet = qor::make_event(name, 7, 8);
        EXPECT_EQ(command(packet), 0) << name;
        // The pop strips the command name, which is read first, leaving the argument bytes the
        // program should receive after the caller and name.
        mirn::pop<std::string>(packet);
        expected.push_back(std::string("probe ") + name + " " + packet);
    }
    // Each forwarded command returns 0 and reaches the program as "<caller> <name> <arguments>",
    // in call order.
    EXPECT_EQ(services.window_commands, expected);
}

TEST_F(PluginCommandsTest, PluginCommandReachesTheTargetWithTheSender) {
    probe_module two{QOR_PROBE_PLUGIN_TWO, folder, "libprobe_two.so"};
    two.set_init_result(1);
    host->load_library(two.path(), nullptr, "probe_two_1.0");
    two.clear_journal();
    mirn::packet packet;
    // Values are pushed in reverse because pop reads the last push first. The host therefore reads
    // the command name, then the target, then the payload.
    mirn::push(packet, "payload");
    mirn::push(packet, "probe_two");
    mirn::push(packet, "plugin-command");
    EXPECT_EQ(command(packet), 77);  // the target's event result
    // The target sees the sender's name put before the payload.
    EXPECT_EQ(two.journal(), strings{"event plugin-command probe payload"});
    // -1 when no plugin of the target's name is loaded.
    EXPECT_EQ(command(qor::make_event("plugin-command", "nobody")), -1);
}

TEST_F(PluginCommandsTest, ReflectionsNestOnlyToTheLimit) {
    mirn::packet packet;
    mirn::push(packet, "reflect-me");
    mirn::push(packet, false);
    mirn::push(packet, "reflect-command");
    // The test expects the probe to answer each reflect-me by reflecting again. The chain stops
    // after max_command_nesting deliveries, 8 per the log line, and the outer call returns 0.
    EXPECT_EQ(command(packet), 0);
    const strings journal = probe.journal();
    EXPECT_EQ(journal, strings(qor::max_command_nesting, "event reflect-me"));
    EXPECT_TRUE(services.logged("reflect-command of plugin probe refused: commands nested deeper than 8"));
}

TEST_F(PluginCommandsTest, SetChannelAndProtocolFlags) {
    EXPECT_EQ(command(qor::make_event("set-channel", 7)), 0);  // force defaults to false
    EXPECT_EQ(host->channel_of("probe"), std::nullopt);
    EXPECT_EQ(command(qor::make_event("set-channel", 7, true)), 0);
    EXPECT_EQ(host->channel_of("probe"), 7);
    // A forced move to 2 is refused and channel 7 is kept; 2 is among the session channels a
    // plugin cannot take.
    EXPECT_EQ(command(qor::make_event("set-channel", 2, true)), 0);
    EXPECT_EQ(host->channel_of("probe"), 7);
    // The flags are stored as given: 0x15 reads back as 0x15.
    EXPECT_EQ(command(qor::make_event("glint-proto-flags", 0x15)), 0);
    EXPECT_EQ(host->instance("probe")->proto_flags(), 0x15);
}

TEST_F(PluginCommandsTest, SetPriorityIsAppliedOnTheGuiThreadForAPluginWithAChannel) {
    // Without a channel the command queues nothing.
    command(qor::make_event("set-priority", 3));
    EXPECT_TRUE(services.take_requests().empty());  // no channel yet
    host->set_channel("probe", 7, true);
    command(qor::make_event("set-priority", 3));
    EXPECT_TRUE(services.logged("Setting priority for plugin probe to 3"));
    const strings requests = services.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    // handle_request stands in for the GUI thread carrying out the queued request and reports it
    // as handled.
    EXPECT_TRUE(host->handle_request(requests[0]));
}

TEST_F(PluginCommandsTest, GuiStatusBitsRaiseTheLayoutFlagOnlyWhenTheyChange) {
    // The first word acts as a mask and the second as the bits to set. Mask 0xF0 with 0x30 sets
    // 0x30, and repeating it changes nothing, so the counter stays at 1. Mask 0x10 with 0 clears
    // 0x10, leaving 0x20 and raising the counter to 2.
    command(qor::make_event("gui-update-status", 0xF0, 0x30));
    EXPECT_EQ(host->gui_status(), 0x30u);
    EXPECT_EQ(services.layout_changes.load(), 1);
    command(qor::make_event("gui-update-status", 0xF0, 0x30));
    EXPECT_EQ(services.layout_changes.load(), 1);
    command(qor::make_event("gui-update-status", 0x10, 0));
    EXPECT_EQ(host->gui_status(), 0x20u);
    EXPECT_EQ(services.layout_changes.load(), 2);
}

TEST_F(PluginCommandsTest, MessageBoxAndLanguageDataGoThroughTheSession) {
    // The services receive id, text key, caption key and style in decimal (0x40 becomes 64), and
    // the command returns 6.
    EXPECT_EQ(command(qor::make_event("MessageBox", 4711, "text_key", "caption_key", 0x40)), 6);
    EXPECT_EQ(services.boxes, strings{"4711 text_key caption_key 64"});

    // Only an entry whose language count matches the names that follow is passed on with them. The
    // path-only packet, and the one whose count of 5 exceeds its single name, are both recorded as
    // a plain overwrite.
    command(qor::make_event("language-data", "/plugins/lang"));
    command(qor::make_event("language-data", "/plugins/lang", false, 2u, "Deutsch", "Polski"));
    command(qor::make_event("language-data", "/plugins/lang", true, 5u, "Deutsch"));  // short list
    EXPECT_EQ(services.language_loads,
              (strings{"/plugins/lang overwrite", "/plugins/lang keep Deutsch Polski",
                       "/plugins/lang overwrite"}));
}

}  // namespace
