// The real program binaries: role from the file name, notifications, and
// every way of ending them with their files deleted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/parent_notifier.h"
#include "core/exit_watcher.h"
#include "tests/app/app_test_support.h"
#include "tests/app/notification_socket.h"
#include "tests/app/program_process.h"
#include "tests/core/util_test_support.h"

namespace {

using qor_test::program_process;

// The line the program writes once it has started; the tests wait for it before they act.
constexpr const char* started_line = "Starting GUI 3.0.4 compiled on Jun 20 2007";

// True only for a normal exit with code 0. A death by signal counts as unclean.
bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Starts the program, waits for its start, asks it to exit through its exit
// semaphore and expects a clean end. Returns its standard error.
std::string run_until_started_then_exit(const std::string& binary,
                                        const std::vector<std::string>& arguments,
                                        const std::string& folder) {
    // The program has already been reaped when it is destroyed at return, so its stop does
    // nothing. Standard error is read after the exit, so it is complete.
    program_process program(binary, arguments, folder);
    EXPECT_TRUE(program.wait_for_log(started_line)) << program.standard_error();
    mirn::ask_process_to_exit(program.pid());
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status << "\n"
                                        << program.standard_error();
    return program.standard_error();
}

// Expected role log line, and whether the question box about the role shows, for one file name.
struct role_case {
    const char* name;  // empty: the build's qordesk / qorclient
    bool build_client;
    const char* role_line;
    bool asks;
    const char* folder = "";  // the copy's folder inside the scratch folder
};

// Gives failures a readable parameter: the name, or the role line for the build's own binaries.
void PrintTo(const role_case& c, std::ostream* out) { *out << (*c.name ? c.name : c.role_line); }

class ProgramRole : public ::testing::TestWithParam<role_case> {};

TEST_P(ProgramRole, ComesFromTheFileName) {
    const role_case& c = GetParam();
    qor_test::scratch_directory folder("program_role");
    // With an empty c.folder the copy sits in the scratch folder itself.
    const std::filesystem::path copy_folder = folder.path() / c.folder;
    std::filesystem::create_directories(copy_folder);
    // The program always runs with the scratch folder as its directory, wherever the copy sits.
    const std::string binary =
        std::string(c.name).empty()
            ? (c.build_client ? qor_test::client_binary() : qor_test::desk_binary())
            : qor_test::program_named(copy_folder.string(), c.name);
    const std::string log = run_until_started_then_exit(binary, {"-debug"}, folder.path().string());
    EXPECT_NE(log.find(c.role_line), std::string::npos) << log;
    // The question box's log line must appear exactly when c.asks is true.
    EXPECT_EQ(log.find("message box \"client\" (\"client ?\"") != std::string::npos, c.asks)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramRole,
    ::testing::Values(role_case{"", false, "role desk, window class QORDeskGlim", false},
                      role_case{"", true, "role client, window class QORClientGlim", false},
                      role_case{"MyQORDesk", false, "role desk, window class QORDeskGlim", false},
                      role_case{"QorClient2", false, "role client, window class QORClientGlim",
                                false},
                      // Neither word: the headless question box answers Yes (client).
                      role_case{"glint", false, "role client, window class QORClientGlim",
                                true},
                      // A folder named after the other role decides nothing.
                      role_case{"qorclient", false, "role client, window class QORClientGlim",
                                false, "qordesk-try"},
                      role_case{"qordesk", false, "role desk, window class QORDeskGlim", false,
                                "qorclient-try"},
                      role_case{"qorglint", false, "role client, window class QORClientGlim",
                                true, "qordesk-try"}));

// Removes the left files of a run and reports which of `names` still exist.
std::vector<std::string> existing(const std::string& folder, const std::vector<std::string>& names) {
    // Checks each name under `folder` in the given order and deletes nothing.
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (std::filesystem::exists(std::filesystem::path(folder) / name)) out.push_back(name);
    }
    return out;
}

struct ending_case {
    const char* label;
    // Called with the running child's pid to ask it to end one way or another.
    std::function<void(pid_t)> ask_to_end;
    const char* standard_error = "";  // all of it: without -debug only what a person needs
};

void PrintTo(const ending_case& c, std::ostream* out) { *out << c.label; }

class ProgramEnding : public ::testing::TestWithParam<ending_case> {};

TEST_P(ProgramEnding, EndsCleanlyAndDeletesItsFiles) {
    qor_test::scratch_directory folder("program_ending");
    const std::string dir = folder.path().string();
    // Seeded as leftovers of an earlier run, so the test can see that they are deleted at the end.
    const std::vector<std::string> files{"code_file.qor", "gui_start.out", "session_code.txt",
                                         "run.log"};
    for (const std::string& name : files) {
        std::ofstream(folder / name) << "left from an earlier run\n";
    }
    // The configuration points the log at run.log, so the log rotation can be observed by name.
    std::ofstream(folder / "QORConfiguration.ini") << "[QORDeskGlim]\nLogFile=run.log\n";

    program_process program(qor_test::desk_binary(), {"--output-file", "session_code.txt"}, dir);
    // Without "-debug" the program's own lines go to its log file only.
    ASSERT_TRUE(program.wait_for_text("run.log", started_line)) << program.standard_error();
    // Sends this case's way of ending to the running program.
    GetParam().ask_to_end(program.pid());
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status << "\n"
                                        << program.standard_error();
    EXPECT_EQ(existing(dir, files), std::vector<std::string>{});
    EXPECT_FALSE(qor_test::exit_semaphore_left(program.pid()));
    // Exact equality, so the default "" means the program printed nothing at all.
    EXPECT_EQ(program.standard_error(), GetParam().standard_error);
    // The log of the earlier run was kept under its rotated name.
    bool rotated = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // "_run.log" is 8 characters long, so the length check requires a prefix before the
        // suffix.
        rotated = rotated || (name.size() > 8 && name.ends_with("_run.log"));
    }
    EXPECT_TRUE(rotated);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramEnding,
    ::testing::Values(ending_case{"exit_semaphore", [](pid_t pid) { mirn::ask_process_to_exit(pid); }},
                      ending_case{"sigterm", [](pid_t pid) { ::kill(pid, SIGTERM); }},
                      ending_case{"sighup", [](pid_t pid) { ::kill(pid, SIGHUP); }},
                      ending_case{"sigint", [](pid_t pid) { ::kill(pid, SIGINT); },
                                  "qordesk: interrupted: logging off (Ctrl+C again quits at "
                                  "once)\n"}),
    [](const ::testing::TestParamInfo<ending_case>& info) { return std::string(info.param.label); });

TEST(ProgramEnding, LogOffIsLogged) {
    qor_test::scratch_directory folder("program_logoff");
    program_process program(qor_test::client_binary(), {"-debug"}, folder.path().string());
    ASSERT_TRUE(program.wait_for_log(started_line)) << program.standard_error();
    ::kill(program.pid(), SIGTERM);
    EXPECT_TRUE(exited_cleanly(program.wait_exit()));
    EXPECT_NE(program.standard_error().find("dialog: logoff event"), std::string::npos);
}

// Keeps targets apart across concurrent test processes and across the tests in one, as long as
// salt stays below 16. For example, pid 1000 and salt 1 give 16001.
std::uint32_t unique_target(std::uint32_t salt) {
    return static_cast<std::uint32_t>(::getpid()) * 16u + salt;
}

TEST(ProgramNotifications, ReachTheEmbeddingProcess) {
    qor_test::scratch_directory folder("program_notify");
    const std::uint32_t target = unique_target(1);
    qor_test::notification_socket parent(target, 30000);
    ASSERT_TRUE(parent.bound());
    run_until_started_then_exit(qor_test::desk_binary(),
                                {"-debug", "--notification-thread", std::to_string(target),
                                 "--notification-message", "2000"},
                                folder.path().string());
    const std::vector<std::uint8_t> datagram = parent.receive();
    // The datagram must equal, byte for byte, the encoding of message 2000 with two zero values.
    const qor::notification_datagram expected = qor::encode_notification(2000, 0, 0);
    EXPECT_EQ(datagram, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

struct bad_line_case {
    std::vector<std::string> arguments;
    std::string log_line;
};

void PrintTo(const bad_line_case& c, std::ostream* out) { *out << c.log_line; }

class ProgramBadCommandLine : public ::testing::TestWithParam<bad_line_case> {};

TEST_P(ProgramBadCommandLine, IsLoggedAndTheProgramEndsCleanly) {
    qor_test::scratch_directory folder("program_bad_line");
    // "-debug" comes first so that the log goes to standard error, where the test searches.
    std::vector<std::string> arguments{"-debug"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const std::string log =
        run_until_started_then_exit(qor_test::client_binary(), arguments, folder.path().string());
    EXPECT_NE(log.find(GetParam().log_line), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadCommandLine,
    ::testing::Values(
        bad_line_case{{"--bogus"}, "ignoring unknown argument \"--bogus\""},
        bad_line_case{{"--notification-thread"},
                      "ignoring option --notification-thread: no value follows it"},
        bad_line_case{{"--custom", "nothing"}, "ignoring unknown preset \"nothing\" of --custom"},
        bad_line_case{{"--username", "alice"}, "ignoring option --username"},
        // Nobody bound the socket: the first send fails and switches notifications off.
        bad_line_case{{"--notification-thread", std::to_string(unique_target(2))},
                      "notifications to qor-notify-" + std::to_string(unique_target(2)) +
                          " switched off"}));

struct help_case {
    const char* name;  // the program's file name
    const char* option;
};

void PrintTo(const help_case& c, std::ostream* out) { *out << c.name << " " << c.option; }

class ProgramHelp : public ::testing::TestWithParam<help_case> {};

TEST_P(ProgramHelp, PrintsEachOptionOnALineAndExits) {
    qor_test::scratch_directory folder("program_help");
    // Linked under the case's name, because the usage line repeats the program's file name.
    const std::string binary = qor_test::program_named(folder.path().string(), GetParam().name);
    program_process program(binary, {GetParam().option}, folder.path().string());
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status;
    const std::string help = program.standard_output();
    // rfind at position 0 tests that the output begins with the usage line.
    EXPECT_EQ(help.rfind("usage: " + std::string(GetParam().name) + " [OPTION]...\n", 0), 0u)
        << help;
    // Each option must start its own line, indented by two spaces and followed by a space.
    for (const char* line : {"\n  --connect CODE ", "\n  --get-code ", "\n  --relay HOST:PORT ",
                             "\n  --on-EVENT ACTION ", "\n  -debug ", "\n  --help "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << " in\n" << help;
    }
    EXPECT_EQ(program.standard_error(), "");
    // It started nothing: no log, no exit semaphore.
    EXPECT_EQ(existing(folder.path().string(), {"logfile.log", "gui_start.out"}),
              std::vector<std::string>{});
    EXPECT_FALSE(qor_test::exit_semaphore_left(program.pid()));
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramHelp,
                         ::testing::Values(help_case{"qordesk", "--help"},
                                           help_case{"qorclient", "-h"},
                                           help_case{"qorglint", "--help"}),
                         [](const ::testing::TestParamInfo<help_case>& info) {
                             // The second character tells "--help" from "-h", giving names such as
                             // "qorclient_short".
                             return std::string(info.param.name) +
                                    (info.param.option[1] == '-' ? "_long" : "_short");
                         });

TEST(ProgramStandardError, WithoutDebugCarriesOnlyWhatAPersonNeeds) {
    qor_test::scratch_directory folder("program_quiet");
    // In the desk role, "--connect 1" is ignored with a line of its own.
    program_process program(qor_test::desk_binary(), {"--bogus", "--connect", "1"},
                            folder.path().string());
    // Without "-debug" the default log file is logfile.log.
    ASSERT_TRUE(program.wait_for_text("logfile.log", started_line)) << program.standard_error();
    mirn::ask_process_to_exit(program.pid());
    EXPECT_TRUE(exited_cleanly(program.wait_exit()));
    EXPECT_EQ(program.standard_error(),
              "qordesk: ignoring unknown argument \"--bogus\"\n"
              "qordesk: ignoring option --connect: it is only for the client role\n");
}

struct no_relay_case {
    const char* label;
    bool client;
    std::vector<std::string> arguments;
    const char* section;
};

void PrintTo(const no_relay_case& c, std::ostream* out) { *out << c.label; }

class ProgramWithoutRelay : public ::testing::TestWithParam<no_relay_case> {};

TEST_P(ProgramWithoutRelay, SaysHowToNameOneAndEnds) {
    const no_relay_case& c = GetParam();
    qor_test::scratch_directory folder("program_no_relay");
    program_process program(c.client ? qor_test::client_binary() : qor_test::desk_binary(),
                            c.arguments, folder.path().string());
    // The program must end by itself once it finds no relay; nothing asks it to exit.
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status << "\n"
                                        << program.standard_error();
    const std::string error = program.standard_error();
    for (const std::string& part :
         {std::string("QOR Glint Error: No relay address is configured. Set ProxyHost=host:port"),
          std::string("--relay host:port"),
          "the section [" + std::string(c.section) + "] of " + folder.path().string() +
              "/QORConfiguration.ini"}) {
        EXPECT_NE(error.find(part), std::string::npos) << part << " in\n" << error;
    }
    // With no relay it must never try to connect.
    EXPECT_EQ(error.find("Could not connect"), std::string::npos) << error;
    EXPECT_EQ(existing(folder.path().string(), {"logfile.log", "gui_start.out", "code_file.qor"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Roles, ProgramWithoutRelay,
    ::testing::Values(no_relay_case{"client", true, {"--connect", "613999"}, "QORClientGlim"},
                      no_relay_case{"desk", false, {"--get-code"}, "QORDeskGlim"}),
    [](const ::testing::TestParamInfo<no_relay_case>& info) {
        return std::string(info.param.label);
    });

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Advancing by one character lets overlapping matches count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct shared_folder_case {
    const char* label;
    std::vector<std::string> arguments;
    const char* log_file;
};

void PrintTo(const shared_folder_case& c, std::ostream* out) { *out << c.label; }

class ProgramsInOneFolder : public ::testing::TestWithParam<shared_folder_case> {};

TEST_P(ProgramsInOneFolder, LeaveEachOthersLiveLogAlone) {
    const shared_folder_case& c = GetParam();
    qor_test::scratch_directory folder("program_shared");
    const std::string dir = folder.path().string();
    // Polls up to 3000 times, every 20 ms (about a minute), until the shared log holds `count`
    // start lines.
    const auto both_started = [&](std::size_t count) {
        for (int i = 0; i < 3000 && count_of(qor_test::read_file(folder / c.log_file),
                                             started_line) < count;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return count_of(qor_test::read_file(folder / c.log_file), started_line) >= count;
    };
    // The desk's start line is counted before the client starts, so the client's start is the
    // second.
    program_process desk(qor_test::desk_binary(), c.arguments, dir);
    ASSERT_TRUE(both_started(1)) << desk.standard_error();
    program_process client(qor_test::client_binary(), c.arguments, dir);
    ASSERT_TRUE(both_started(2)) << client.standard_error();
    // The client did not take the desk's live log for a leftover of a dead run.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // A rotated log would end in "_" plus the log's name, as in the ending test.
        EXPECT_FALSE(entry.path().filename().string().ends_with("_" + std::string(c.log_file)))
            << entry.path();
    }
    // The client ends first. The desk's live log must survive that, and goes only when the desk
    // itself ends.
    mirn::ask_process_to_exit(client.pid());
    EXPECT_TRUE(exited_cleanly(client.wait_exit()));
    EXPECT_TRUE(std::filesystem::exists(folder / c.log_file));
    mirn::ask_process_to_exit(desk.pid());
    EXPECT_TRUE(exited_cleanly(desk.wait_exit()));
    EXPECT_FALSE(std::filesystem::exists(folder / c.log_file));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, ProgramsInOneFolder,
    ::testing::Values(shared_folder_case{"log_file", {}, "logfile.log"},
                      shared_folder_case{"debug_log", {"-debug"}, "gui_start.out"}),
    [](const ::testing::TestParamInfo<shared_folder_case>& info) {
        return std::string(info.param.label);
    });

}  // namespace
