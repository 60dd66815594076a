#include "app/console_front_end.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace qor {

console_front_end::console_front_end(std::function<void()> wake) {
    input_->wake = std::move(wake);
    // Detached: a read of standard input cannot be interrupted, and the
    // program ends its process without waiting for threads.
    std::thread(read_lines, input_).detach();
}

console_front_end::~console_front_end() {
    std::lock_guard guard(input_->lock);
    input_->wake = nullptr;
}

void console_front_end::read_lines(std::shared_ptr<input> shared) {
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) return;  // the end of the input, or no input at all
        for (ssize_t i = 0; i < size; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < max_input_line) line += buffer[i];
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::lock_guard guard(shared->lock);
            shared->lines.push_back(std::move(line));
            line.clear();
            if (shared->wake) shared->wake();
        }
    }
}

std::vector<std::string> console_front_end::take_typed() {
    std::lock_guard guard(input_->lock);
    std::vector<std::string> lines(input_->lines.begin(), input_->lines.end());
    input_->lines.clear();
    return lines;
}

void console_front_end::print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace qor
