// Plugins in the programs' windows on a real X server, with the real relay
// serving signed packages: the desk's plugin manager shows its download's
// progress (a bar partly filled in the highlight colour, the rest white,
// with its text above it; the desk's path holds the download part way), and the file-transfer button, which the plugin
// shows once the session is connected, asks the client's person for a file
// that then reaches the desk whole. Screens are kept in the test's folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "session_fixture.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/relay/relay_process.h"
#include "x_tools.h"
#include "x_windows.h"
#include "xvfb_server.h"

namespace {

using display_test::wait_until;
namespace fs = std::filesystem;
using display_test::shown_window;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr int border = display_test::main_border, caption = display_test::main_caption;
constexpr std::uint32_t highlight = 0x0078D7;  // the done part of a progress bar
constexpr std::uint32_t window_white = 0xFFFFFF;

// Bytes that no packer can shrink, so that the package stays as large.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) bytes[i + b] = static_cast<char>(value >> (8 * b));
    }
    return bytes;
}

// Runs `command` and waits; its exit status (-1 when it could not run).
int run_command(const std::string& command) { return std::system(command.c_str()); }

// A progress bar somewhere in `shot`: a row with a run of the highlight
// colour followed by white, both at least 12 pixels long. The bar's row and
// the run's ends.
struct bar_found {
    int y = -1, done_from = 0, done_to = 0;
};
bar_found partly_filled_bar(const wsl::bitmap& shot) {
    const auto near = [&](int x, int y, std::uint32_t rrggbb) {
        return display_test::near_share(shot, wsl::rect_of_size(x, y, 1, 1), rrggbb, 8) == 1.0;
    };
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!near(x, y, highlight)) continue;
            int end = x;
            while (end < shot.width() && near(end, y, highlight)) ++end;
            int white_end = end;
            while (white_end < shot.width() && near(white_end, y, window_white)) ++white_end;
            if (end - x >= 12 && white_end - end >= 12) return {y, x, end};
            x = end;
        }
    }
    return {};
}

class plugin_window : public display_test::session_fixture {
protected:
    void SetUp() override {
        session_fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* sub : {"desk_downloads", "pack"}) fs::create_directories(folder_ / sub);
        fs::copy_file(fs::path(QOR_EXAMPLE_PACKAGES) / "file_transfer_1.0.plugin",
                      relay_->package_folder() / "file_transfer_1.0.plugin");
        // A package of some megabytes, of which the desk's path lets through
        // only a part until the test has seen it.
        std::ofstream(folder_ / "pack" / "libbigdata.so", std::ios::binary) << noise(4u << 20, 7);
        const std::string pack = std::string(QOR_PACK_BINARY) + " build --key " + QOR_TEST_DATA_DIR +
                                 "/plugin_test_private.pem --name bigdata --version 1.0 --set auto_dl=true"
                                 " --set visible_name=Big\\ data --out " +
                                 (relay_->package_folder() / "bigdata_1.0.plugin").string() + " " +
                                 (folder_ / "pack" / "libbigdata.so").string() + " >/dev/null";
        ASSERT_EQ(run_command(pack), 0) << pack;
    }

    void TearDown() override {
        client_.reset();
        desk_.reset();
        desk_path_.reset();
        session_fixture::TearDown();
    }

    void keep(const wsl::bitmap& shot, const std::string& file) const { display_test::keep_shot(shot, folder_ / file); }
    std::string diagnostics() const {
        return "\nrelay:\n" + relay_->log_text() + "\ndesk:\n" + (desk_ ? desk_->standard_error() : "") +
               "\nclient:\n" + (client_ ? client_->standard_error() : "");
    }

    std::unique_ptr<qor_test::tcp_forwarder> desk_path_;
};

TEST_F(plugin_window, TheManagerShowsADownloadAndTheFileTransferButtonSendsAFile) {
    // The desk's path holds the relay's bytes after 1.5 MB: its download
    // stops part way until the test saw the progress.
    desk_path_ = std::make_unique<qor_test::tcp_forwarder>(relay_->port());
    desk_path_->hold_after(3u << 19);
    desk_ = std::make_unique<qor_test::program_process>(
        qor_test::desk_binary(),
        std::vector<std::string>{"-debug", "--relay", "127.0.0.1:" + std::to_string(desk_path_->port()), "--get-code", "--output-file", "code.txt",
                                 "--on-load", "pos=lefttop(0,0)", "DownloadFolder",
                                 (folder_ / "desk_downloads").string()},
        (folder_ / "desk").string(), display());

    // The desk fetches the packages as it reaches the relay: its plugin
    // manager shows, its bar partly filled, with the bytes written above.
    std::optional<display_test::x_window> manager;
    bar_found bar;
    wsl::bitmap progress_shot;
    ASSERT_TRUE(wait_until([&] {
        manager = shown_window(display(), "Downloading plugins");
        if (!manager) return false;
        progress_shot = display_test::screenshot(display(), manager->bounds);
        bar = partly_filled_bar(progress_shot);
        return bar.y >= 0;
    }, std::chrono::seconds(120))) << "no plugin manager with a partly filled bar" << diagnostics();
    keep(progress_shot, "manager_progress.png");
    desk_path_->release();
    const rect label_area{bar.done_from, std::max(0, bar.y - 24), progress_shot.width() - 8, bar.y - 6};
    const auto label = display_test::ink_boxes(progress_shot, label_area, wsl::rgb(255, 255, 255), 12);
    EXPECT_FALSE(label.empty()) << "no text above the bar";
    EXPECT_TRUE(desk_->wait_for_log("starting plugin transfer bigdata_1.0")) << diagnostics();
    EXPECT_TRUE(wait_until([&] { return !shown_window(display(), "Downloading plugins"); },
                           std::chrono::seconds(120)))
        << "the manager stays after the downloads" << diagnostics();

    ASSERT_TRUE(wait_until([&] { return !display_test::read_text_file((folder_ / "desk" / "code.txt").string()).empty(); },
                           std::chrono::seconds(60))) << "the desk wrote no code" << diagnostics();
    const std::string code_line = display_test::read_text_file((folder_ / "desk" / "code.txt").string());
    const std::string code = code_line.substr(0, code_line.find(' '));
    client_ = std::make_unique<qor_test::program_process>(
        qor_test::client_binary(),
        std::vector<std::string>{"-debug", "--relay", relay_address(), "--connect", code, "--on-load",
                                 "pos=righttop(0,0)"},
        (folder_ / "client").string(), display());
    ASSERT_TRUE(client_->wait_for_log("connected; received files go below", std::chrono::seconds(180)))
        << "the client's file transfer did not connect" << diagnostics();

    // Both sides' downloads are over: no plugin manager stays.
    EXPECT_TRUE(wait_until([&] { return !shown_window(display(), "Downloading plugins"); },
                           std::chrono::seconds(60)))
        << "a plugin manager stays after the downloads" << diagnostics();

    // The button the plugin showed, in the client's window at the right.
    std::optional<display_test::x_window> client_window;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& shown : display_test::shown_windows(display()))
            if (shown.bounds.right == screen_width && shown.bounds.top == 0 && shown.bounds.width() > 200)
                client_window = shown;
        return client_window.has_value();
    }, std::chrono::seconds(30))) << "no client window at the top right";
    const rect button = wsl::dialog_units_to_pixels({102, 41, 113, 50});
    keep(screen(), "connected_with_button.png");
    click({client_window->bounds.left + border + (button.left + button.right) / 2,
           client_window->bounds.top + border + caption + (button.top + button.bottom) / 2});

    std::optional<display_test::x_window> chooser;
    ASSERT_TRUE(wait_until([&] { return (chooser = shown_window(display(), "Send a file")).has_value(); },
                           std::chrono::seconds(30)))
        << "the file-transfer button asked for no file" << diagnostics();
    const fs::path sent = folder_ / "client" / "report.bin";
    const std::string content = noise(300'000, 11);
    std::ofstream(sent, std::ios::binary) << content;
    // The path field: below the dialog's first line of text.
    const rect field = wsl::dialog_units_to_pixels({7, 19, 213, 31});
    const int frame_side = (chooser->bounds.width() - wsl::dialog_units_to_pixels({0, 0, 220, 74}).width()) / 2;
    const int client_top = chooser->bounds.bottom - frame_side - wsl::dialog_units_to_pixels({0, 0, 220, 74}).height();
    click({chooser->bounds.left + frame_side + (field.left + field.right) / 2,
           client_top + (field.top + field.bottom) / 2});
    xdotool(display(), {"key", "ctrl+a"});
    xdotool(display(), {"type", "--delay", "20", sent.string()});
    keep(screen(), "chooser.png");
    xdotool(display(), {"key", "Return"});

    const fs::path received = folder_ / "desk_downloads" / "QOR Glint" / "report.bin";
    ASSERT_TRUE(wait_until([&] { return fs::exists(received) && fs::file_size(received) == content.size(); },
                           std::chrono::seconds(120))) << "the file did not arrive" << diagnostics();
    EXPECT_TRUE(display_test::read_text_file(received.string()) == content) << "the file arrived changed";
    EXPECT_FALSE(shown_window(display(), "Send a file")) << "the chooser stays open";
    keep(screen(), "sent.png");
}

}  // namespace
