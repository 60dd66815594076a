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
#include <vector>

#include "app/parent_notifier.h"
#include "core/exit_watcher.h"
#include "tests/app/notification_socket.h"
#include "tests/app/program_process.h"
#include "tests/core/util_test_support.h"

namespace {

using qor_test::program_process;

constexpr const char* started_line = "Starting GUI 3.0.4 compiled on Jun 20 2007";

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Starts the program, waits for its start, asks it to exit through its exit
// semaphore and expects a clean end. Returns its standard error.
std::string run_until_started_then_exit(const std::string& binary,
                                        const std::vector<std::string>& arguments,
                                        const std::string& folder) {
    program_process program(binary, arguments, folder);
    EXPECT_TRUE(program.wait_for_log(started_line)) << program.standard_error();
    mirn::ask_process_to_exit(program.pid());
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status << "\n"
                                        << program.standard_error();
    return program.standard_error();
}

struct role_case {
    const char* name;  // empty: the build's qordesk / qorclient
    bool build_client;
    const char* role_line;
    bool asks;
};

void PrintTo(const role_case& c, std::ostream* out) { *out << (*c.name ? c.name : c.role_line); }

class ProgramRole : public ::testing::TestWithParam<role_case> {};

TEST_P(ProgramRole, ComesFromTheFileName) {
    const role_case& c = GetParam();
    qor_test::scratch_directory folder("program_role");
    const std::string binary =
        std::string(c.name).empty()
            ? (c.build_client ? qor_test::client_binary() : qor_test::desk_binary())
            : qor_test::program_named(folder.path().string(), c.name);
    const std::string log = run_until_started_then_exit(binary, {"-debug"}, folder.path().string());
    EXPECT_NE(log.find(c.role_line), std::string::npos) << log;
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
                                true}));

// Removes the left files of a run and reports which of `names` still exist.
std::vector<std::string> existing(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (std::filesystem::exists(std::filesystem::path(folder) / name)) out.push_back(name);
    }
    return out;
}

struct ending_case {
    const char* label;
    std::function<void(pid_t)> ask_to_end;
};

void PrintTo(const ending_case& c, std::ostream* out) { *out << c.label; }

class ProgramEnding : public ::testing::TestWithParam<ending_case> {};

TEST_P(ProgramEnding, EndsCleanlyAndDeletesItsFiles) {
    qor_test::scratch_directory folder("program_ending");
    const std::string dir = folder.path().string();
    const std::vector<std::string> files{"code_file.qor", "gui_start.out", "session_code.txt",
                                         "run.log"};
    for (const std::string& name : files) {
        std::ofstream(folder / name) << "left from an earlier run\n";
    }
    std::ofstream(folder / "QORConfiguration.ini") << "[QORDeskGlim]\nLogFile=run.log\n";

    program_process program(qor_test::desk_binary(), {"--output-file", "session_code.txt"}, dir);
    // Without "-debug" the program's own lines go to its log file only.
    ASSERT_TRUE(program.wait_for_text("run.log", started_line)) << program.standard_error();
    GetParam().ask_to_end(program.pid());
    const int status = program.wait_exit();
    EXPECT_TRUE(exited_cleanly(status)) << "status " << status << "\n"
                                        << program.standard_error();
    EXPECT_EQ(existing(dir, files), std::vector<std::string>{});
    // The log of the earlier run was kept under its rotated name.
    bool rotated = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        rotated = rotated || (name.size() > 8 && name.ends_with("_run.log"));
    }
    EXPECT_TRUE(rotated);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramEnding,
    ::testing::Values(ending_case{"exit_semaphore", [](pid_t pid) { mirn::ask_process_to_exit(pid); }},
                      ending_case{"sigterm", [](pid_t pid) { ::kill(pid, SIGTERM); }},
                      ending_case{"sighup", [](pid_t pid) { ::kill(pid, SIGHUP); }}),
    [](const ::testing::TestParamInfo<ending_case>& info) { return std::string(info.param.label); });

TEST(ProgramEnding, LogOffIsLogged) {
    qor_test::scratch_directory folder("program_logoff");
    program_process program(qor_test::client_binary(), {"-debug"}, folder.path().string());
    ASSERT_TRUE(program.wait_for_log(started_line)) << program.standard_error();
    ::kill(program.pid(), SIGTERM);
    EXPECT_TRUE(exited_cleanly(program.wait_exit()));
    EXPECT_NE(program.standard_error().find("dialog: logoff event"), std::string::npos);
}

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

}  // namespace
