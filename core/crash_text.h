#pragma once
// Text of the crash report, built without the heap and without locks: a
// fixed buffer that is written to a file descriptor with write(2) whenever it
// fills and when flushed. Everything here may run inside a signal handler.

#include <cstddef>
#include <cstdint>

namespace mirn::crash {

class report_text {
public:
    report_text() = default;
    explicit report_text(int fd) : fd_(fd) {}
    report_text(const report_text&) = delete;
    report_text& operator=(const report_text&) = delete;
    ~report_text() { flush(); }

    // Starts over on another file, dropping what was buffered.
    void attach(int fd) {
        fd_ = fd;
        length_ = 0;
        failed_ = false;
        at_line_start_ = true;
    }

    report_text& text(const char* s);
    report_text& text(const char* s, std::size_t length);
    report_text& character(char c);
    // Hexadecimal digits, at least `min_digits` (zero-filled).
    report_text& hex(std::uint64_t value, int min_digits = 1, bool upper = false);
    report_text& decimal(std::uint64_t value, int min_digits = 1);
    report_text& signed_decimal(std::int64_t value);
    // Whether the last character given was a line feed (true at the start).
    bool at_line_start() const { return at_line_start_; }
    // Writes what is buffered; false once a write has failed.
    bool flush();

private:
    static constexpr std::size_t capacity = 1024;
    int fd_ = -1;
    char buffer_[capacity];
    std::size_t length_ = 0;
    bool failed_ = false;
    bool at_line_start_ = true;
};

// Writes all of `length` bytes, retrying after EINTR and short writes.
bool write_all(int fd, const char* data, std::size_t length);

// `seconds` since the epoch, shifted by `utc_offset` seconds, in the form of
// the C library's ctime ("Sun Dec 13 09:38:45 2026\n"); `out` holds at least
// 32 bytes and gets a terminating zero.
void format_ctime(std::int64_t seconds, std::int64_t utc_offset, char* out);

}  // namespace mirn::crash
