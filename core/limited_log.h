#pragma once
// The log lines that one source (a connection, a peer, a listener) causes.
// A hostile peer could otherwise fill the log: a source may write so many
// lines a second (with a burst for its start); the lines
// over that are counted, and the count is written with the next line that
// passes, and with the last one. Values from outside must be quoted through
// mirn::loggable by the caller. Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/rate_budget.h"

namespace mirn {

class limited_log {
public:
    using writer = std::function<void(const std::string& line)>;

    // `source` names the source in the count of left-out lines; `write`
    // writes one line.
    limited_log(std::string source, writer write, double lines_per_second, double line_burst)
        : source_(std::move(source)),
          write_(std::move(write)),
          budget_(lines_per_second, line_burst) {}

    // Writes `text` unless the budget is used up.
    void line(const std::string& text);
    // The same with the text made by `make_text` only when it is written:
    // for lines of calls that a flood makes often.
    template <class MakeText>
    void line_made_by(MakeText make_text) {
        std::lock_guard guard(lock_);
        if (take_token()) write(make_text());
    }
    // Writes `text` whatever the budget says: the source's last word.
    void last_line(const std::string& text);

    const std::string& source() const { return source_; }

private:
    // Takes a line's token; counts the line as left out when there is none.
    bool take_token();
    void write(const std::string& text);

    const std::string source_;
    const writer write_;
    std::mutex lock_;
    rate_budget budget_;
    std::uint64_t left_out_ = 0;
};

}  // namespace mirn
