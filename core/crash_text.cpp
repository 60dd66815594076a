/*
 * Formats the crash report's text into a fixed 1024-byte buffer and sends it out with write_all,
 * which retries interrupted and partial writes. Numbers are converted digit by digit into small
 * stack arrays, and format_ctime builds a ctime-style date from plain arithmetic, so no C library
 * formatter is called. After a failed write, the object keeps discarding text until attach resets
 * it.
 */
#include "core/crash_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirn::crash {

bool write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes also counts as a failure, so the loop cannot spin on a descriptor
        // that accepts nothing.
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

report_text& report_text::text(const char* s, std::size_t length) {
    // The flag is decided from the last byte given, before any buffering; an empty text leaves it
    // as it was.
    if (length > 0) at_line_start_ = s[length - 1] == '\n';
    while (length > 0) {
        // Text longer than the room left is copied in pieces: 1500 bytes into an empty buffer go
        // as 1024, then a flush, then 476.
        if (length_ == capacity) flush();
        std::size_t part = capacity - length_;
        if (part > length) part = length;
        std::memcpy(buffer_ + length_, s, part);
        length_ += part;
        s += part;
        length -= part;
    }
    return *this;
}

report_text& report_text::text(const char* s) { return text(s, std::strlen(s)); }

report_text& report_text::character(char c) { return text(&c, 1); }

report_text& report_text::hex(std::uint64_t value, int min_digits, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char out[16];
    int count = 0;
    do {
        // Digits come out least significant first and are emitted in reverse; 16 places are enough
        // for any 64-bit value. For example, hex(0x1f, 4) gives 001f.
        out[count++] = digits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < min_digits && i < 16; ++i) character('0');
    while (count > 0) character(out[--count]);
    return *this;
}

report_text& report_text::decimal(std::uint64_t value, int min_digits) {
    char out[20];
    int count = 0;
    do {
        out[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Padding stops at 20 digits in total, the most a 64-bit value has.
    for (int i = count; i < min_digits && i < 20; ++i) character('0');
    while (count > 0) character(out[--count]);
    return *this;
}

report_text& report_text::signed_decimal(std::int64_t value) {
    if (value >= 0) return decimal(static_cast<std::uint64_t>(value));
    character('-');
    // Negated in unsigned arithmetic so that INT64_MIN works: its cast gives 2^63, and 0 minus
    // 2^63 wraps back to 2^63.
    return decimal(0 - static_cast<std::uint64_t>(value));
}

bool report_text::flush() {
    // Once a write has failed, later buffers are dropped instead of written; the length is reset
    // either way.
    if (length_ > 0 && !failed_) failed_ = !write_all(fd_, buffer_, length_);
    length_ = 0;
    return !failed_;
}

namespace {

void two_digits(char* out, int value, char lead) {
    out[0] = value >= 10 ? static_cast<char>('0' + value / 10) : lead;
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void format_ctime(std::int64_t seconds, std::int64_t utc_offset, char* out) {
    static const char* const week_days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t local = seconds + utc_offset;
    // Floor division: a negative local time moves back one day with a positive remainder, so -1
    // gives day -1 at 86399 seconds.
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const int week_day = static_cast<int>(((days % 7) + 7) % 7);  // day 0 was a Thursday
    // Civil date from the day count (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    // The year is counted from March so that leap days fall at its end. For day 0: z = 719468, era
    // 4, day_of_era 135080, year_of_era 369, day_of_year 306 and shifted_month 10, which give day
    // 1, month 1 and year 1970.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    std::memcpy(out, week_days[week_day], 3);
    out[3] = ' ';
    std::memcpy(out + 4, months[month - 1], 3);
    out[7] = ' ';
    two_digits(out + 8, day, ' ');
    out[10] = ' ';
    two_digits(out + 11, static_cast<int>(rest / 3600), '0');
    out[13] = ':';
    two_digits(out + 14, static_cast<int>(rest / 60 % 60), '0');
    out[16] = ':';
    two_digits(out + 17, static_cast<int>(rest % 60), '0');
    out[19] = ' ';
    // Bytes 0 to 19 have a fixed layout. The year follows at byte 20, clamped to zero, and then
    // the line feed and the terminator.
    std::int64_t y = year < 0 ? 0 : year;
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + y % 10);
        y /= 10;
    } while (y > 0 && count < 19);
    int at = 20;
    while (count > 0) out[at++] = digits[--count];
    out[at++] = '\n';
    out[at] = '\0';
}

}  // namespace mirn::crash
