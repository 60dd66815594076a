/*
 * Checks the command-line parser table by table. describe turns every field of a parsed record,
 * its session message and its start actions into text. expected builds the same text from a
 * default record: first it adds the load action pos=center that each parse adds, then it applies
 * the case's edit. Each case parses its arguments for one role with no configured start actions,
 * so a mismatch shows as a difference in text, labelled with the arguments. Further tests cover
 * merging with configured actions, the log lines for ignored arguments, help_requested, the usage
 * text and debug_requested.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using qor::command_line_options;
using qor::role;
using args = std::vector<std::string>;

// Every field of the record but the argument copy and the log lines, as text.
std::string describe(const command_line_options& o) {
    std::ostringstream text;
    text << "debug=" << o.debug << " output=" << o.output_file << " auto_close=" << o.auto_close
         << " not_silent=" << o.not_silent << " thread=" << o.notification_thread
         << " message=" << o.notification_message << " proxy=" << o.proxy_notification
         << " connect=" << o.connect_code << " touch_pad=" << o.touch_pad << " user=" << o.username
         << " password=" << o.password << " get_code=" << o.get_code << " relay=" << o.relay
         << " help=" << o.help << "\nsession:";
    for (const auto& [k, v] : o.session_message) text << " " << k << "=" << v;
    for (const auto& [target, events] : o.start_actions.all()) {
        for (const auto& [event, keys] : events) {
            text << "\n" << target << "/" << event << ":";
            for (const auto& [k, v] : keys) text << " " << k << "=" << v;
        }
    }
    return text.str();
}

// The record of an empty command line, changed by `edit`.
std::string expected(const std::function<void(command_line_options&)>& edit) {
    command_line_options o;
    // Every parse adds this load action before the options, so the expected record of every case
    // starts with it.
    o.start_actions.add_start_action("pos=center", "load");
    edit(o);
    return describe(o);
}

void add(command_line_options& o, const char* action, const char* event) {
    o.start_actions.add_start_action(action, event);
}

TEST(CommandLine, EachOptionSetsItsFieldForItsRoles) {
    const struct {
        args arguments;
        role r;
        std::function<void(command_line_options&)> edit;
    } cases[] = {
        {{}, role::client, [](auto&) {}},
        {{"--output-file", "out.qor"}, role::desk, [](auto& o) { o.output_file = "out.qor"; }},
        {{"--auto-close", "--silent"},
         role::client,
         [](auto& o) {
             o.auto_close = true;
             // --silent clears not_silent.
             o.not_silent = 0;
         }},
        {{"--notification-thread", "4711", "--notification-message", "2048"},
         role::desk,
         [](auto& o) {
             o.notification_thread = 4711;
             o.notification_message = 2048;
         }},
        {{"--session-message", "a=1&b=x+y", "--session-message", "c=%26"},
         role::desk,
         [](auto& o) {
             // A repeated --session-message replaces the earlier one, and its value is
             // URL-decoded, so %26 becomes &.
             o.session_message = {{"c", "&"}};
         }},
        {{"--proxy-notification", "proxy needed"},
         role::client,
         [](auto& o) { o.proxy_notification = "proxy needed"; }},
        {{"--open-at-end", "http://x.org/a b?c=d&e"},
         role::client,
         [](auto& o) {
             // The URL is encoded with lowercase hex and a space as +, and it runs as
             // main?open_url on disconnect.
             add(o, "main?open_url=http%3a%2f%2fx.org%2fa+b%3fc%3dd%26e", "disconnect");
         }},
        {{"--connect", "123-456", "--touch-pad"},
         role::client,
         [](auto& o) {
             // --connect and --touch-pad are client options; the next case shows the desk ignoring
             // them.
             o.connect_code = "123-456";
             o.touch_pad = 1;
         }},
        {{"--connect", "123-456", "--touch-pad"}, role::desk, [](auto&) {}},
        {{"--username", "ann", "--password", "--silent", "--get-code"},
         role::desk,
         [](auto& o) {
             o.username = "ann";
             // --password takes the next argument as its value even though it looks like an
             // option.
             o.password = "--silent";
             o.get_code = 1;
         }},
        {{"--username", "ann", "--password", "pw", "--get-code"}, role::client, [](auto&) {}},
        {{"--custom", "marrowind"},
         role::desk,
         [](auto& o) {
             // The preset marrowind expands to two start actions; an unknown preset adds nothing.
             add(o, "main?iconize", "load");
             add(o, "main?iconize&expand=manual", "connect");
         }},
        {{"--custom", "nonsense"}, role::client, [](auto&) {}},
        {{"--on-connect", "desktop?show", "--on-load", "pos=lefttop"},
         role::client,
         [](auto& o) {
             // --on-EVENT adds its value as a start action for EVENT; --on- alone gives the empty
             // event.
             add(o, "desktop?show", "connect");
             add(o, "pos=lefttop", "load");
         }},
        {{"--on-", "main?sticky"}, role::client, [](auto& o) { add(o, "main?sticky", ""); }},
        {{"--on-connect"}, role::client, [](auto&) {}},
        {{"--connect"}, role::client, [](auto&) {}},
        {{"--silent", "--output-file"}, role::desk, [](auto& o) { o.not_silent = 0; }},
        {{"--SILENT", "silent", "--silent=1", "-s"}, role::client, [](auto&) {}},
        {{"-debug"}, role::client, [](auto& o) { o.debug = true; }},
        {{"--output-file", "my-debug.qor"},
         role::client,
         [](auto& o) {
             // An argument containing -debug turns debug on, even inside an output file name.
             o.debug = true;
             o.output_file = "my-debug.qor";
         }},
        {{"--notification-thread", "99999999999999", "--notification-message", "-1"},
         role::client,
         [](auto& o) {
             // The thread number is clamped to 2147483647, -1 for the message reads as 4294967295,
             // and text that is no number gives 0.
             o.notification_thread = 2147483647u;
             o.notification_message = 4294967295u;
         }},
        {{"--notification-thread", "abc"},
         role::client,
         [](auto& o) { o.notification_thread = 0; }},
        {{"--relay", "relay.example.org:7615"},
         role::desk,
         [](auto& o) { o.relay = "relay.example.org:7615"; }},
        {{"--auto-close", "-h"},
         role::client,
         [](auto& o) {
             o.auto_close = true;
             o.help = true;
         }},
    };
    for (const auto& c : cases) {
        // The empty table stands for a configuration without start actions.
        const command_line_options parsed = qor::parse_command_line(c.arguments, c.r, {});
        std::string line;
        for (const auto& a : c.arguments) line += a + " ";
        EXPECT_EQ(describe(parsed), expected(c.edit)) << line;
        // The record keeps the arguments exactly as given, ignored ones included.
        EXPECT_EQ(parsed.arguments, c.arguments) << line;
    }
}

TEST(CommandLine, StartActionsOfTheConfigurationAreKeptAndOptionsWinOverThem) {
    qor::start_action_table from_configuration;
    from_configuration.add_start_action("logo=company.bmp&pos=lefttop", "load");
    const command_line_options parsed =
        qor::parse_command_line({"--on-load", "logo=other.bmp"}, role::client, from_configuration);
    // The option's logo replaces the configured one.
    EXPECT_EQ(parsed.start_actions.value("main", "load", "logo"), "other.bmp");
    // "pos=center" is added before the options and so replaces the configured position.
    EXPECT_EQ(parsed.start_actions.value("main", "load", "pos"), "center");
}

TEST(CommandLine, IgnoredArgumentsAreExplainedInLogLines) {
    const command_line_options parsed = qor::parse_command_line(
        {"--bogus", "--custom", "nope", "--username", "ann", "-debug", "--connect"}, role::client,
        {});
    // The lines follow the order of the arguments and each ignored argument gives one; -debug is
    // recognized, so it gives none.
    const std::vector<std::string> expected_lines = {
        "ignoring unknown argument \"--bogus\"",
        "ignoring unknown preset \"nope\" of --custom",
        "ignoring option --username: it is only for the desk role",
        "ignoring option --connect: no value follows it",
    };
    EXPECT_EQ(parsed.log_lines, expected_lines);
}

TEST(CommandLine, HelpIsAskedByAnOptionNeverByAnOptionsValue) {
    const struct {
        std::vector<std::string> arguments;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--get-code", "--help", "--connect", "1"}, true},
        {{"--connect", "-h"}, false},
        {{"--password", "--help"}, false},
        {{"--on-load", "-h"}, false},
        {{"-help", "--HELP", "-H", "help"}, false},
        {{}, false},
    };
    // Only an exact --help or -h in an option's place asks for help; after --connect, --password
    // or --on-load they are taken as values.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += a + " ";
        EXPECT_EQ(qor::help_requested(c.arguments), c.help) << line;
    }
}

TEST(CommandLine, UsageShowsEachOptionOnOneLineOfAtMost80Columns) {
    const std::string usage = qor::usage_text("qordesk");
    // The usage text has to begin with this line; rfind at 0 checks only the start.
    EXPECT_EQ(usage.rfind("usage: qordesk [OPTION]...\n", 0), 0u);
    std::size_t options = 0;
    for (std::size_t at = 0, end = 0; at < usage.size(); at = end + 1) {
        end = usage.find('\n', at);
        const std::string line = usage.substr(at, end - at);
        EXPECT_LE(line.size(), 80u) << line;
        // Option lines start with two spaces and a dash.
        if (line.rfind("  -", 0) == 0) ++options;
    }
    // The table's 20 options, "--on-EVENT" and "-debug".
    EXPECT_EQ(options, 22u) << usage;
}

TEST(CommandLine, DebugIsRequestedByAnyArgumentContainingIt) {
    // The check is a case-sensitive search for -debug anywhere in an argument.
    EXPECT_TRUE(qor::debug_requested({"x", "-debug"}));
    EXPECT_TRUE(qor::debug_requested({"--my-debugger"}));
    EXPECT_FALSE(qor::debug_requested({"debug", "-Debug", "- debug"}));
    EXPECT_FALSE(qor::debug_requested({}));
}

}  // namespace
