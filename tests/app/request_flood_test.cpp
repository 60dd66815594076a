// A hostile relay floods the real program with incoming control calls whose
// texts take the GUI thread longer to handle than the network takes to bring
// them: the request queue stays bounded, so the program closes the
// connection, says why, keeps its memory and stays responsive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/packet.h"
#include "core/string_map_packet.h"
#include "tests/app/flooding_relay.h"
#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"

namespace {

using qor_test::program_folder;
using qor_test::program_process;

constexpr std::size_t calls_per_connection = 8000;

// A session message of many entries: the GUI thread reads every one.
std::string many_entries_message() {
    mirn::string_map entries;
    for (int i = 0; i < 4000; ++i) entries["entry" + std::to_string(i)] = "x";
    mirn::packet message;
    mirn::push(message, entries);
    return message;
}

// The process's peak resident memory in bytes (VmHWM), 0 when unknown.
std::size_t peak_memory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

TEST(RequestFlood, AFloodOfServerCallsIsCutOffAtTheRequestQueuesBound) {
    const std::string text = many_entries_message();
    const std::size_t flood_bytes = text.size() * calls_per_connection;
    qor_test::flooding_relay relay(text, calls_per_connection);
    const program_folder folder("client", "127.0.0.1:" + std::to_string(relay.port()));
    program_process client(qor_test::client_binary(), {"--connect", "613999"}, folder.path());

    EXPECT_TRUE(folder.wait_for_log("the request queue is full: refusing the requests of the "
                                    "server and closing the connection to the server",
                                    std::chrono::seconds(120)))
        << "calls answered: " << relay.calls_answered();
    for (int i = 0; i < 600 && relay.closed_by_program() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(relay.closed_by_program(), 1);
    EXPECT_EQ(relay.flooded_to_the_end(), 0);
    // The calls taken are the queue's bound and the few in flight, far from
    // the flood; so is the program's memory.
    EXPECT_LT(relay.calls_answered() * text.size(), flood_bytes / 10);
    const std::size_t peak = peak_memory(client.pid());
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, flood_bytes / 2) << "calls answered: " << relay.calls_answered();

    // Still answering: it closes on request.
    ::kill(client.pid(), SIGTERM);
    const int status = client.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
