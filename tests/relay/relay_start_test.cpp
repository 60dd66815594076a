// The relay's start: a settings file that was named but cannot be read stops
// it (the defaults have no accounts, so a typo would open the relay to every
// desk), and a relay without accounts says at start that any desk may
// create sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/relay/relay_process.h"

namespace {

constexpr const char* open_relay_line = "no accounts are configured: any desk may create sessions";

TEST(RelayStart, ANamedSettingsFileThatCannotBeReadStopsTheStart) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"missing file", {"--port", "0", "--config", "/nonexistent/relay.ini"},
         "qor-relay: the configuration file /nonexistent/relay.ini does not exist\n"},
        {"a folder", {"--port", "0", "--config", folder},
         "qor-relay: unusable configuration file: '" + folder + "' is not a regular file\n"},
    };
    for (const auto& c : cases) {
        const relay_test::failed_run run = relay_test::run_to_end(c.arguments);
        EXPECT_EQ(run.exit_code, 1) << c.label << ": " << run.output;
        EXPECT_EQ(run.output, c.error) << c.label;
    }
}

TEST(RelayStart, WithoutAFileTheDefaultsServeAndTheLogSaysTheRelayIsOpen) {
    // No relay.ini in the working folder: a port is all the relay needs.
    relay_test::relay_process relay("", relay_test::settings_from::no_file);
    EXPECT_TRUE(relay.logged("no relay.ini: every setting has its default"));
    EXPECT_TRUE(relay.logged(open_relay_line));
}

TEST(RelayStart, TheLogSaysWhetherDesksMustLogIn) {
    const struct {
        const char* settings;
        bool open;
    } cases[] = {
        {"", true},
        {"accounts =\n", true},
        {"accounts = anna:secret\n", false},
    };
    for (const auto& c : cases) {
        relay_test::relay_process relay(c.settings);
        EXPECT_TRUE(relay.logged("settings from ")) << c.settings;
        EXPECT_EQ(relay.logged(open_relay_line), c.open) << c.settings;
    }
}

}  // namespace
