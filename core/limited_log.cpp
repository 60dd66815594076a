/*
 * Rate-limits one source's lines with a token budget, counts the refused ones and reports that
 * count just before the next line written; last_line skips the budget but still reports it.
 */
#include "core/limited_log.h"

#include "core/clock.h"

namespace mirn {

void limited_log::write(const std::string& text) {
    if (left_out_ > 0) {
        write_(source_ + ": " + std::to_string(left_out_) +
               " more log lines were left out (too many in a short time)");
        left_out_ = 0;
    }
    write_(text);
}

bool limited_log::take_token() {
    if (budget_.try_take(static_cast<std::int64_t>(now_ms()))) return true;
    ++left_out_;
    return false;
}

void limited_log::line(const std::string& text) {
    std::lock_guard guard(lock_);
    if (take_token()) write(text);
}

void limited_log::last_line(const std::string& text) {
    std::lock_guard guard(lock_);
    write(text);
}

}  // namespace mirn
