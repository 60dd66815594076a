/*
 * Checks how the configuration is read and loaded. read parses INI text and reads it for a role
 * without touching files, but relative file names in the result are made absolute against the
 * current directory, which the scratch folders fix. ConfigurationLoad runs load_configuration in
 * its own scratch folder and collects the error boxes and the start actions it fills. Its TearDown
 * puts back the socket settings and the library log file that loading changes for the whole
 * process. The AppLog tests check log rotation on its own: the rotated name, writing before setup,
 * and appending instead of rotating when the file is held or the rotated name exists.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/configuration_loader.h"
#include "app_test_support.h"
#include "core/log.h"
#include "platform/sys/file_hold.h"
#include "rpt/socket_settings.h"

namespace {

using qor::configuration;
using qor::role;

// debug_log selects the debug log mode, in which the configured LogFile is not used.
configuration read(const std::string& text, role r = role::client, bool debug_log = false) {
    return qor::read_configuration(sys::ini_file::parse(text), r, debug_log);
}

TEST(Configuration, AnEmptyFileGivesTheDefaults) {
    qor_test::scratch_current_dir dir("config");
    const configuration c = read("");
    EXPECT_TRUE(c.languages.empty());
    EXPECT_EQ(c.default_language, std::nullopt);
    EXPECT_EQ(c.server, "-1");
    EXPECT_EQ(c.server_display_name, "-1");
    EXPECT_EQ(c.private_port, -1);
    EXPECT_EQ(c.log_file, "logfile.log");
    EXPECT_FALSE(c.use_ssl);
    EXPECT_EQ(c.ca_cert, "");
    EXPECT_EQ(c.cert, "");
    EXPECT_EQ(c.private_key, "");
    EXPECT_EQ(c.key_password, "");
    // The default dh_file is resolved against the current directory.
    EXPECT_EQ(c.dh_file, dir.path() + "/dh.pem");
    EXPECT_TRUE(c.topmost);
    EXPECT_EQ(c.http_tunnel_port, "7615");
    EXPECT_EQ(c.transport_ca_cert, "");
    EXPECT_FALSE(c.use_https);
    EXPECT_FALSE(c.use_http);
    EXPECT_EQ(c.max_packet_size, std::nullopt);
    EXPECT_FALSE(c.touch_pad);
    EXPECT_FALSE(c.debug);
    EXPECT_EQ(c.logo_image, "logo.bmp");
    EXPECT_EQ(c.section, "QORClientGlim");
    const std::map<std::string, std::string> properties = {{"platform", "linux"},
                                                           {"flavor", "linux"},
                                                           {"product", "QOR Glint"},
                                                           {"version", "3.0.4"},
                                                           {"plugin_interface", "1"}};
    EXPECT_EQ(c.session_properties, properties);
}

TEST(Configuration, EveryKeyIsReadFromTheRoleSection) {
    qor_test::scratch_current_dir dir("config");
    const std::string text =
        "[QORLanguage]\nlanguage0=English\nlanguage1=-\nlanguage3=Deutsch\nlanguage20=Svenska\n"
        "language21=Ignored\n"
        "[QORClientGlim]\n"
        "DefaultLanguage=2\nProxyHost=*relay*.example:443\nProxyPrivatePort=8000\n"
        "LogFile=client.log\nUseSSL=TRUE\nCACert=certs/ca.pem\nCert=c.pem\nPKey=/etc/k.pem\n"
        "Pass=secret\nDisableTopMostWindow=true\nTransportHttptPort=8080\n"
        "TransportUseHTTPS=True\nTransportUseHTTP=TRUE\nTransportCACert=relay-ca.pem\n"
        "MaxPacketSize=1000\nTouchPad=TRUE\n"
        "Debug=TRUE\nLogoImage=http://x.org/logo.bmp\nPluginKey=plugin value\n"
        "[QORDeskGlim]\nProxyHost=desk.example\n";
    const configuration c = read(text);
    // Languages come from language0 to language20 in index order; a missing index is skipped, "-"
    // is kept as a value, and language21 lies past the range.
    EXPECT_EQ(c.languages, (std::vector<std::string>{"English", "-", "Deutsch", "Svenska"}));
    EXPECT_EQ(c.default_language, 2);
    EXPECT_EQ(c.server, "*relay*.example:443");
    // The display name is the server without its asterisks.
    EXPECT_EQ(c.server_display_name, "relay.example:443");
    EXPECT_EQ(c.private_port, 8000);
    EXPECT_EQ(c.log_file, "client.log");
    EXPECT_TRUE(c.use_ssl);
    // Relative certificate paths get the current directory in front; the absolute PKey stays as
    // written.
    EXPECT_EQ(c.ca_cert, dir.path() + "/certs/ca.pem");
    EXPECT_EQ(c.cert, dir.path() + "/c.pem");
    EXPECT_EQ(c.private_key, "/etc/k.pem");
    EXPECT_EQ(c.key_password, "secret");
    // DisableTopMostWindow=true turns topmost off.
    EXPECT_FALSE(c.topmost);
    EXPECT_EQ(c.http_tunnel_port, "8080");
    EXPECT_EQ(c.transport_ca_cert, dir.path() + "/relay-ca.pem");
    EXPECT_TRUE(c.use_https);
    EXPECT_TRUE(c.use_http);
    EXPECT_EQ(c.max_packet_size, 1000);
    EXPECT_TRUE(c.touch_pad);
    EXPECT_TRUE(c.debug);
    EXPECT_EQ(c.logo_image, "http://x.org/logo.bmp");
    // Keys the configuration does not use are kept for plugins and looked up without regard to
    // case.
    EXPECT_EQ(c.plugin_value("pluginkey"), "plugin value");
    EXPECT_EQ(c.plugin_value("Missing"), "");

    // The desk reads its own section only.
    const configuration desk = read(text, role::desk);
    // Both roles take languages from the shared QORLanguage section; everything else here comes
    // from the desk's own section.
    EXPECT_EQ(desk.server, "desk.example");
    EXPECT_FALSE(desk.use_ssl);
    EXPECT_EQ(desk.default_language, std::nullopt);
    EXPECT_EQ(desk.plugin_value("PluginKey"), "");
    EXPECT_EQ(desk.languages.size(), 4u);
}

TEST(Configuration, ProxyServerCountsOnlyWhenProxyHostIsMinusOne) {
    const struct {
        const char* keys;
        const char* server;
    } cases[] = {
        {"", "-1"},
        {"ProxyServer=s.example", "s.example"},
        {"ProxyHost=-1\nProxyServer=s.example", "s.example"},
        {"ProxyHost=h.example\nProxyServer=s.example", "h.example"},
        {"ProxyHost=\nProxyServer=s.example", ""},
        {"ProxyHost=-1", "-1"},
    };
    for (const auto& c : cases) {
        // ProxyServer counts only while ProxyHost is missing or -1; an empty ProxyHost still
        // counts as set and wins.
        EXPECT_EQ(read(std::string("[QORClientGlim]\n") + c.keys).server, c.server) << c.keys;
    }
}

TEST(Configuration, SwitchesFollowTheirCaseRules) {
    const struct {
        const char* value;
        bool exact;  // UseSSL, Debug: exactly "TRUE"
        bool any;    // the others: "TRUE" in any case
    } cases[] = {
        {"TRUE", true, true},  {"true", false, true}, {"True", false, true}, {" TRUE ", true, true},
        {"yes", false, false}, {"1", false, false},   {"", false, false},
    };
    // Spaces around the value are ignored, so " TRUE " counts even for the exact switches.
    for (const auto& c : cases) {
        const std::string v = c.value;
        const configuration r =
            read("[QORClientGlim]\nUseSSL=" + v + "\nDebug=" + v + "\nDisableTopMostWindow=" + v +
                 "\nTransportUseHTTPS=" + v + "\nTransportUseHTTP=" + v + "\nTouchPad=" + v + "\n");
        EXPECT_EQ(r.use_ssl, c.exact) << v;
        EXPECT_EQ(r.debug, c.exact) << v;
        // topmost is the opposite of DisableTopMostWindow.
        EXPECT_EQ(r.topmost, !c.any) << v;
        EXPECT_EQ(r.use_https, c.any) << v;
        EXPECT_EQ(r.use_http, c.any) << v;
        EXPECT_EQ(r.touch_pad, c.any) << v;
    }
}

TEST(Configuration, MaxPacketSizeCountsOnlyFrom51To1399) {
    const struct {
        const char* value;
        std::optional<int> expected;
    } cases[] = {
        {"50", std::nullopt},
        {"51", 51},
        {"1000", 1000},
        {"1399", 1399},
        {"1400", std::nullopt},
        {"-1000", std::nullopt},
        {"1000abc", 1000},
        {"abc", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    // The value is read as its leading number, so 1000abc gives 1000; a number outside 51..1399, a
    // number too large to read, or no number at all leaves the size unset.
    for (const auto& c : cases) {
        EXPECT_EQ(read(std::string("[QORClientGlim]\nMaxPacketSize=") + c.value).max_packet_size,
                  c.expected)
            << c.value;
    }
}

TEST(Configuration, AbsurdNumbersReadAsAtoiClamped) {
    const configuration c =
        read("[QORClientGlim]\nProxyPrivatePort=99999999999999999999\nDefaultLanguage=x\n");
    // An overlong port reads as the largest int, and DefaultLanguage=x reads as 0, not as unset.
    EXPECT_EQ(c.private_port, 2147483647);
    EXPECT_EQ(c.default_language, 0);
}

TEST(Configuration, DebugLogModeUsesItsOwnFileAndIgnoresLogFile) {
    // In debug log mode the log file is gui_start.out, whatever LogFile says.
    EXPECT_EQ(read("[QORClientGlim]\nLogFile=mine.log\n", role::client, true).log_file,
              "gui_start.out");
}

// Runs load_configuration in a scratch current directory and restores the
// process-wide settings it changes.
class ConfigurationLoad : public ::testing::Test {
protected:
    void TearDown() override {
        namespace settings = mirn::socket_settings;
        // These are the defaults that later tests expect; load_configuration changes them for the
        // whole process, so without this a test would see the settings of the test before it.
        settings::set_max_write_size(2147483647);
        settings::set_send_buffer_size(0);
        settings::set_no_delay(false);
        mirn::set_log_file(saved_log_file_);
    }

    configuration load(role r = role::client) {
        return qor::load_configuration(r, log_, actions_,
                                       [this](const std::string& text, const std::string& caption) {
                                           errors_.push_back(text + "|" + caption);
                                       });
    }

    // Declared first, so the scratch folder is the current directory before the other members are
    // built, and it is destroyed last.
    qor_test::scratch_current_dir dir_{"config_load"};
    qor::app_log log_;
    qor::start_action_table actions_;
    std::vector<std::string> errors_;
    std::string saved_log_file_ = mirn::log_file();
};

TEST_F(ConfigurationLoad, AMissingFileGivesTheDefaultsAndANoteInTheLog) {
    const configuration c = load();
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(c.server, "-1");
    log_.close();
    const std::string text = qor_test::read_file("logfile.log");
    // The note names the absolute path of the file that was looked for.
    EXPECT_NE(text.find(" : no configuration file " + dir_.path() +
                        "/QORConfiguration.ini: using the defaults\n"),
              std::string::npos)
        << text;
    // Without a file, the load start action still gets the default logo.
    EXPECT_EQ(actions_.value("main", "load", "logo"), "logo.bmp");
}

TEST_F(ConfigurationLoad, DamagedLinesAreLoggedWithTheirNumbersAndTheRestIsRead) {
    dir_.write("QORConfiguration.ini",
               "[QORClientGlim]\nProxyHost=relay.example\ngarbage line\n[Broken\nUseSSL=TRUE\n"
               "[QORClientGlim]\nLogoImage=my logo.bmp\n");
    const configuration c = load();
    EXPECT_EQ(c.server, "relay.example");
    EXPECT_FALSE(c.use_ssl);
    EXPECT_EQ(actions_.value("main", "load", "logo"), "my logo.bmp");
    log_.close();
    const std::string text = qor_test::read_file("logfile.log");
    for (const char* line : {"QORConfiguration.ini line 3 skipped: no '=' in the entry\n",
                             "QORConfiguration.ini line 4 skipped: section header without ']'\n",
                             "QORConfiguration.ini line 5 skipped: entry under the damaged "
                             "section header of line 4\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
}

TEST_F(ConfigurationLoad, AnUnreadableFileIsLoggedAndGivesTheDefaults) {
    // A directory in the file's place cannot be read as a file.
    std::filesystem::create_directory("QORConfiguration.ini");
    const configuration c = load();
    EXPECT_EQ(c.server, "-1");
    log_.close();
    EXPECT_NE(qor_test::read_file("logfile.log").find("configuration file unusable"),
              std::string::npos);
}

TEST_F(ConfigurationLoad, AnOldLogIsKeptUnderItsRotatedNameAndTheNewOneStartsEmpty) {
    dir_.write("QORConfiguration.ini", "[QORDeskGlim]\nLogFile=desk.log\n");
    dir_.write("desk.log", "previous run\n");
    // Loading moves the old desk.log to a name with a tick prefix and opens a new one; exactly one
    // such file has to exist.
    load(role::desk);
    log_.write("hello");
    log_.close();
    const std::string current = qor_test::read_file("desk.log");
    EXPECT_EQ(current.find("previous run"), std::string::npos);
    EXPECT_NE(current.find(" : hello\n"), std::string::npos);
    int rotated = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("_desk.log")) {
            ++rotated;
            EXPECT_EQ(qor_test::read_file(name), "previous run\n");
        }
    }
    EXPECT_EQ(rotated, 1);
}

TEST_F(ConfigurationLoad, MaxPacketSizeIsAppliedToTheSockets) {
    dir_.write("QORConfiguration.ini", "[QORClientGlim]\nMaxPacketSize=1000\n");
    load();
    // MaxPacketSize 1000 sets the write size to 1000, the send buffer to 1500 and turns on
    // no-delay.
    EXPECT_EQ(mirn::socket_settings::max_write_size(), 1000);
    EXPECT_EQ(mirn::socket_settings::send_buffer_size(), 1500);
    EXPECT_TRUE(mirn::socket_settings::no_delay());
}

TEST_F(ConfigurationLoad, OutOfRangePacketSizeLeavesTheSocketsAlone) {
    // Both values just outside 51..1399 leave the defaults that TearDown sets.
    for (const char* value : {"50", "1400"}) {
        dir_.write("QORConfiguration.ini", std::string("[QORClientGlim]\nMaxPacketSize=") + value);
        load();
        EXPECT_EQ(mirn::socket_settings::max_write_size(), 2147483647) << value;
        EXPECT_EQ(mirn::socket_settings::send_buffer_size(), 0) << value;
        EXPECT_FALSE(mirn::socket_settings::no_delay()) << value;
    }
}

TEST_F(ConfigurationLoad, DebugKeySendsTheLogThroughTheLibraryLogIntoTheConfiguredFile) {
    dir_.write("QORConfiguration.ini", "[QORClientGlim]\nDebug=TRUE\nLogFile=dbg.log\n");
    load();
    // With Debug=TRUE the app log has no file of its own: its lines go into the library log, which
    // writes them to LogFile with a "dialog: " prefix.
    EXPECT_TRUE(log_.is_debug());
    EXPECT_FALSE(log_.has_file());
    EXPECT_EQ(mirn::log_file(), "dbg.log");
    log_.write("through the library");
    EXPECT_NE(qor_test::read_file("dbg.log").find("dialog: through the library"),
              std::string::npos);
}

TEST_F(ConfigurationLoad, DebugModeFromTheCommandLineIgnoresLogFile) {
    // Debug mode chosen before loading makes LogFile ignored, so mine.log is never created.
    log_.switch_to_debug("gui_start.out");
    dir_.write("QORConfiguration.ini", "[QORClientGlim]\nLogFile=mine.log\n");
    const configuration c = load();
    EXPECT_EQ(c.log_file, "gui_start.out");
    EXPECT_FALSE(std::filesystem::exists("mine.log"));
}

TEST_F(ConfigurationLoad, AnUnresolvableNameShowsTheErrorBoxAndKeepsTheDefaults) {
    // The current directory vanishes, so the name cannot be made absolute.
    std::filesystem::create_directory("gone");
    // Removing the directory while it is current makes the relative file name impossible to
    // resolve.
    std::filesystem::current_path("gone");
    std::filesystem::remove(dir_.path() + "/gone");
    const configuration c = load();
    // The error box's text and its empty caption arrive joined by |.
    EXPECT_EQ(errors_,
              (std::vector<std::string>{"Failed to read file \"QORConfiguration.ini\" !|"}));
    EXPECT_EQ(c.server, "-1");
    // The failure comes before any log file is opened.
    EXPECT_FALSE(log_.has_file());
}

TEST(AppLog, RotatedNamesPrefixTheTickInUpperCaseHexToTheFileName) {
    // The tick goes in upper-case hex without padding in front of the file name, after any
    // directory part.
    EXPECT_EQ(qor::rotated_log_name("logfile.log", 0x1a2b), "1A2B_logfile.log");
    EXPECT_EQ(qor::rotated_log_name("logs/app.log", 0xFFFFFFFF), "logs/FFFFFFFF_app.log");
    EXPECT_EQ(qor::rotated_log_name("/var/log/q.log", 0), "/var/log/0_q.log");
}

TEST(AppLog, WritesNothingBeforeItIsSetUp) {
    qor_test::scratch_current_dir dir("app_log");
    qor::app_log log;
    // Before open_rotated or a load, writes are dropped and no file is created.
    log.write("lost");
    EXPECT_FALSE(log.has_file());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AppLog, ALogThatALiveProgramHoldsIsAppendedToNotRotated) {
    qor_test::scratch_current_dir dir("app_log");
    dir.write("a.log", "the other program's line\n");
    int error = 0;
    // file_hold keeps a.log held as another program would, so rotation is skipped and the new
    // lines are appended to it.
    const auto other_program = sys::file_hold::take("a.log", error);
    ASSERT_NE(other_program, nullptr) << error;
    qor::app_log log;
    ASSERT_TRUE(log.open_rotated("a.log", 0x10));
    log.write("mine");
    log.close();
    EXPECT_FALSE(std::filesystem::exists("10_a.log"));
    const std::string text = qor_test::read_file("a.log");
    EXPECT_EQ(text.rfind("the other program's line\n", 0), 0u) << text;
    EXPECT_NE(text.find(" : mine\n"), std::string::npos) << text;
}

TEST(AppLog, ARotatedFileThatExistsIsNeverReplaced) {
    qor_test::scratch_current_dir dir("app_log");
    dir.write("a.log", "old\n");
    dir.write("10_a.log", "older\n");
    qor::app_log log;
    // 10_a.log already exists, so a.log is kept and appended to.
    ASSERT_TRUE(log.open_rotated("a.log", 0x10));
    log.write("new");
    log.close();
    EXPECT_EQ(qor_test::read_file("10_a.log"), "older\n");
    const std::string text = qor_test::read_file("a.log");
    EXPECT_EQ(text.rfind("old\n", 0), 0u);  // the old lines stay, the new ones follow
    EXPECT_NE(text.find(" : new\n"), std::string::npos);
}

}  // namespace
