#pragma once
// A desk and a client of one session as end-to-end tests run them: real
// program processes in folders of their own, watched through their
// notifications, and the waits those tests share.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"
#include "tests/relay/relay_process.h"

namespace qor_test {

inline constexpr std::uint32_t notify_code = 1;
inline constexpr std::uint32_t notify_connected = 2;
inline constexpr std::uint32_t notify_id_first = 16;
inline constexpr std::uint32_t notify_id_second = 32;

// How often `text` occurs in `log`.
inline std::size_t occurrences(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

inline std::string local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Waits a while for a relay log line.
inline bool relay_logged(const relay_test::relay_process& relay, const std::string& text) {
    for (int i = 0; i < 400 && !relay.logged(text); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return relay.logged(text);
}

inline bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A desk asked for its code and a client that joins with it, both watched
// through their notifications.
class session_pair {
public:
    session_pair(const std::string& server, const std::string& desk_extra = "",
                 const std::string& client_extra = "")
        : desk_dir_("desk", server, desk_extra), client_dir_("client", server, client_extra) {}

    void prepare_folders(void (*prepare)(const program_folder&)) {
        prepare(desk_dir_);
        prepare(client_dir_);
    }

    // Starts the desk and waits for its code line; returns the code.
    std::string start_desk(std::vector<std::string> extra = {}) {
        std::filesystem::remove(desk_dir_.file("code.txt"));
        launch_desk(std::move(extra));
        if (!desk_->wait_for_text("code.txt", " ", std::chrono::seconds(20))) return "";
        std::istringstream line(read_file(desk_dir_.file("code.txt")));
        std::string code;
        line >> code >> session_id;
        return code;
    }

    void launch_desk(std::vector<std::string> extra) {
        std::vector<std::string> arguments{"--get-code", "--output-file", "code.txt",
                                           "--notification-thread",
                                           std::to_string(desk_target_)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        desk_ = std::make_unique<program_process>(desk_binary(), arguments,
                                                  desk_dir_.path());
    }

    void start_client(const std::string& code, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--connect", code, "--notification-thread",
                                           std::to_string(client_target_)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        client_ = std::make_unique<program_process>(client_binary(), arguments,
                                                    client_dir_.path());
    }

    bool both_connected() {
        return wait_for_notification(desk_notes, notify_connected, desk_seen) &&
               wait_for_notification(client_notes, notify_connected, client_seen);
    }

    // Before the programs start again in the same folders.
    void forget_notifications() {
        desk_seen.clear();
        client_seen.clear();
    }

    std::string diagnostics() const {
        return "== desk\n" + desk_dir_.log() + "\n== client\n" + client_dir_.log();
    }

    program_process& desk() { return *desk_; }
    program_process& client() { return *client_; }
    const program_folder& desk_folder() const { return desk_dir_; }
    const program_folder& client_folder() const { return client_dir_; }

    std::string session_id;
    std::vector<notification> desk_seen;
    std::vector<notification> client_seen;

private:
    program_folder desk_dir_;
    program_folder client_dir_;
    const std::uint32_t desk_target_ = fresh_notification_target();
    const std::uint32_t client_target_ = fresh_notification_target();

public:
    notification_socket desk_notes{desk_target_, 200};
    notification_socket client_notes{client_target_, 200};

private:
    std::unique_ptr<program_process> desk_;
    std::unique_ptr<program_process> client_;
};

// Starts the desk and the client of `pair` and waits until both are
// connected and the client knows the session (so that it can rejoin).
inline ::testing::AssertionResult connect_pair(session_pair& pair,
                                               std::vector<std::string> desk_extra = {},
                                               std::vector<std::string> client_extra = {}) {
    const std::string code = pair.start_desk(std::move(desk_extra));
    if (code.empty()) return ::testing::AssertionFailure() << "no code\n" << pair.diagnostics();
    pair.start_client(code, std::move(client_extra));
    if (!pair.both_connected() || !pair.client_folder().wait_for_log("got sid string")) {
        return ::testing::AssertionFailure() << "not connected\n" << pair.diagnostics();
    }
    return ::testing::AssertionSuccess();
}

// Each side of `pair` (both in console mode) types a line tagged `tag`; both
// sides then show both lines, time first.
inline void chat_both_ways(session_pair& pair, const std::string& tag) {
    pair.desk().type_line("desk " + tag);
    pair.client().type_line("client " + tag);
    for (program_process* side : {&pair.desk(), &pair.client()}) {
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Desk : desk " + tag + "\n"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Client : client " + tag + "\n"))
            << pair.diagnostics();
    }
}

}  // namespace qor_test
