#include "x_tools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace display_test {

void xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0) throw std::runtime_error(std::string("cannot start xdotool: ") + std::strerror(spawned));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("xdotool " + args.front() + " failed with status " + std::to_string(status));
    }
}

wsl::bitmap screenshot(const std::string& display, const wsl::rect& area) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) throw std::runtime_error("cannot open display " + display);
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), area.left, area.top,
                              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(connection);
        throw std::runtime_error("cannot read the screen of " + display);
    }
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
    XDestroyImage(image);
    XCloseDisplay(connection);
    return shot;
}

bool wait_for_screenshot(const std::string& display, const wsl::rect& area,
                         const std::function<bool(const wsl::bitmap&)>& check,
                         std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check(screenshot(display, area))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace display_test

namespace display_test {

void keep_screen(const std::string& display, const wsl::rect& area, const std::filesystem::path& file) {
    const wsl::bitmap shot = screenshot(display, area);
    std::string error;
    shot.save_png(file.string(), error);
    if (const char* extra = std::getenv("QOR_TEST_SCREENS"))
        shot.save_png((std::filesystem::path(extra) / file.filename()).string(), error);
}

}  // namespace display_test
