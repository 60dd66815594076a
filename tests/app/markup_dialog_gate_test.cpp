// An administrator's dialogs.ini in the folder the program runs in: a start
// dialog or a start-of-session dialog there must be accepted before the
// program starts or connects. Without a display nobody can answer it, so
// the unseen dialog counts as refused: no session is made at the relay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"
#include "tests/relay/relay_process.h"

namespace {

using qor_test::program_folder;
using qor_test::program_process;

struct gate_case {
    const char* key;
    const char* refusal;  // what the program logs
};

TEST(MarkupDialogGate, TheRunFoldersStartDialogsAreNotSkipped) {
    for (const gate_case& test : std::vector<gate_case>{
             {"sod_dialog", "the start dialog \"sod_dialog\" was not accepted: not starting"},
             {"sos_dialog", "the start-of-session dialog was not accepted: not connecting"},
         }) {
        SCOPED_TRACE(test.key);
        relay_test::relay_process relay;
        const program_folder folder("desk", "127.0.0.1:" + std::to_string(relay.port()));
        std::ofstream(folder.file("dialogs.ini"))
            << "[English]\n" << test.key << "=<dialog title=\"Consent\"><Button id=IDOK/></dialog>\n";
        // -debug: the log goes to standard error too, and outlives a clean exit.
        program_process desk(qor_test::desk_binary(), {"--get-code", "-debug"}, folder.path());
        EXPECT_TRUE(folder.wait_for_log(test.refusal)) << folder.log();
        EXPECT_FALSE(relay.logged("created by")) << relay.log_text();
        ::kill(desk.pid(), SIGTERM);
        const int status = desk.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.log();
    }
}

}  // namespace
