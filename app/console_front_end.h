#pragma once
// The console front-end of a headless program: each line of standard input
// is chat typed by the person, and every chat line and status text the
// window would show is written to standard output, one line each. A reader
// thread takes the input and wakes the GUI thread, which takes the lines;
// the end of the input ends only the reading.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor {

class console_front_end {
public:
    // The longest typed line kept; the chat cuts it much shorter anyway.
    static constexpr std::size_t max_input_line = 64 * 1024;

    // Starts reading standard input; `wake` is called (on the reader
    // thread) after each line.
    explicit console_front_end(std::function<void()> wake);
    ~console_front_end();
    console_front_end(const console_front_end&) = delete;
    console_front_end& operator=(const console_front_end&) = delete;

    // The lines typed since the last call. GUI thread.
    std::vector<std::string> take_typed();
    // Writes `line` and a line feed to standard output at once. GUI thread.
    void print(const std::string& line);

private:
    // Shared with the reader thread, which may outlive the front-end while
    // it waits for input.
    struct input {
        std::mutex lock;  // guards lines and wake
        std::deque<std::string> lines;
        std::function<void()> wake;
    };
    static void read_lines(std::shared_ptr<input> shared);

    const std::shared_ptr<input> input_ = std::make_shared<input>();
};

}  // namespace qor
