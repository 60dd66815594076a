/*
 * Drives an X display from tests by running tool programs as child processes and by reading pixels
 * straight from the server. run_x_tool is the single path for children: it gives them a minimal
 * environment, collects their standard output through a pipe, and turns a failed start or a
 * nonzero exit into std::runtime_error. xdotool and clipboard_text are built on run_x_tool.
 * screenshot opens a fresh Xlib connection on every call, so nothing is kept between calls.
 * wait_until polls any condition every 100 ms, and wait_for_screenshot uses it to retry
 * screenshots until a check passes.
 */
#include "x_tools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace display_test {

std::string run_x_tool(const std::string& display, const std::vector<std::string>& command) {
    // argv needs non-const char*, so the arguments are copied into strings this function owns,
    // which outlive the spawn call.
    std::vector<std::string> all = command;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets only these two variables; this PATH also governs what a child such as timeout
    // runs in turn.
    std::vector<std::string> env_text = {"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output and the read end is closed, so
    // only the parent holds a reader.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(spawned));
    }
    std::string output;
    char buffer[4096];
    // The parent closed its write end after spawning, so read returns 0 once the child and
    // anything it started close standard output. Output is read in full before waiting, so a child
    // that writes more than the pipe holds cannot block. An EINTR read is retried; any other error
    // ends the loop.
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal or exiting nonzero throws. The message gives the raw wait status
    // and at most the first two words of the command, e.g. "xdotool key failed with status 256"
    // for exit code 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(command.front() + " " + (command.size() > 1 ? command[1] : "") +
                                 " failed with status " + std::to_string(status));
    }
    return output;
}

void xdotool(const std::string& display, const std::vector<std::string>& args) {
    // The tool's output is discarded; only its success matters.
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    run_x_tool(display, command);
}

// When timeout stops xclip it exits nonzero, so the caller gets an exception rather than partial
// text.
std::string clipboard_text(const std::string& display) {
    // A clipboard owner that never answers must not hang the test.
    return run_x_tool(display, {"timeout", "30", "xclip", "-o", "-selection", "clipboard"});
}

wsl::bitmap screenshot(const std::string& display, const wsl::rect& area) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) throw std::runtime_error("cannot open display " + display);
    // The rectangle is read from the root window in screen coordinates, so it captures whatever is
    // shown there, whichever window owns it.
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), area.left, area.top,
                              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(connection);
        throw std::runtime_error("cannot read the screen of " + display);
    }
    // Pixels are copied one at a time through XGetPixel, which accounts for the image's byte order
    // and row padding.
    wsl::bitmap shot(area.width(), area.height());
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // 24-bit TrueColor: red, green and blue bytes from the top.
            shot.set_pixel(x, y, wsl::rgb(static_cast<std::uint8_t>((pixel >> 16) & 0xFF),
                                          static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                                          static_cast<std::uint8_t>(pixel & 0xFF)));
        }
    }
    // Both the image and the connection are released before returning; the error path above closes
    // the connection as well.
    XDestroyImage(image);
    XCloseDisplay(connection);
    return shot;
}

bool wait_for_screenshot(const std::string& display, const wsl::rect& area,
                         const std::function<bool(const wsl::bitmap&)>& check,
                         std::chrono::seconds limit) {
    // Each poll takes a new screenshot; an exception from screenshot or check ends the wait by
    // propagating out of wait_until.
    return wait_until([&] { return check(screenshot(display, area)); }, limit);
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    // done is tested before each sleep, so a condition that already holds returns at once. With a
    // limit of 1 second, done runs about ten times; a zero limit never calls done and returns
    // false.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string read_text_file(const std::string& path) {
    // A file that cannot be opened gives the stream no data, so the result is an empty string
    // rather than an exception.
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace display_test

namespace display_test {

void keep_screen(const std::string& display, const wsl::rect& area, const std::filesystem::path& file) {
    // The screenshot is taken first, so its exceptions pass through before any file is written.
    keep_shot(screenshot(display, area), file);
}

void keep_shot(const wsl::bitmap& shot, const std::filesystem::path& file) {
    std::string error;
    // The error text from save_png is not examined, so a failed save does not stop the test.
    shot.save_png(file.string(), error);
    // With QOR_TEST_SCREENS set, a second copy goes into that folder under the last path component
    // only: out/a/b.png becomes $QOR_TEST_SCREENS/b.png.
    if (const char* extra = std::getenv("QOR_TEST_SCREENS"))
        shot.save_png((std::filesystem::path(extra) / file.filename()).string(), error);
}

}  // namespace display_test
