/*
 * Writes a session's chat lines to their own file. begin_session and end_session close the current
 * file. The first record after either one opens a new file named after the session's start.
 * open_file never overwrites: it adds a number to the name when the name is taken. One mutex
 * guards the start time, descriptor and path, so lines from several threads are written whole and
 * in turn.
 */
#include "plugins/examples/recording/chat_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "plugins/examples/common/user_folders.h"

namespace recording {
namespace {

// A second session in the same second gets "chat DATE TIME (2).txt" and so on.
constexpr int max_file_number = 99;

std::string local_time(std::time_t when, const char* format) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and then the empty string is
    // returned.
    return std::strftime(text, sizeof text, format, &parts) ? std::string(text) : std::string();
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is treated as failure, so the loop cannot spin forever; a partial
        // write goes on from where it stopped.
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string plain_chat_text(const std::string& text) {
    static const std::string mark = "\xEF\xBB\xBF";
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string plain;
    // The mark is skipped only at the very start of the text; later occurrences are copied
    // through.
    for (std::size_t at = text.rfind(mark, 0) == 0 ? mark.size() : 0; at < text.size();) {
        const char c = text[at];
        if (c == '<') {
            const std::size_t close = text.find('>', at);
            // A '<' with no closing '>' ends the text: everything from it on is dropped.
            if (close == std::string::npos) break;
            // Only the exact four characters "<br>" become a space; "<br/>" and every other tag
            // vanish with no space.
            if (text.compare(at, 4, "<br>") == 0) plain += ' ';
            at = close + 1;
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const auto& [entity, character] : entities) {
                const std::string name = entity;
                if (text.compare(at, name.size(), name) == 0) {
                    plain += character;
                    at += name.size();
                    decoded = true;
                    break;
                }
            }
            // The text is scanned once, so a decoded '&' is never decoded again: "a&amp;lt;b"
            // gives "a&lt;b". An '&' that starts no known entity is copied as is.
            if (decoded) continue;
        }
        plain += c == '\n' || c == '\r' ? ' ' : c;
        ++at;
    }
    return plain;
}

void chat_recorder::begin_session(std::time_t start) {
    std::lock_guard guard(lock_);
    // Closing the file without opening a new one makes the next record open a file named after
    // `start`.
    file_.reset();
    path_.clear();
    session_start_ = start;
}

void chat_recorder::end_session() {
    std::lock_guard guard(lock_);
    file_.reset();
    path_.clear();
    session_start_ = 0;
}

std::string chat_recorder::file_path() const {
    std::lock_guard guard(lock_);
    return path_;
}

std::string chat_recorder::record(const std::string& sender, const std::string& text,
                                  std::time_t now) {
    std::lock_guard guard(lock_);
    // A line recorded before begin_session names its file after this line's time.
    if (session_start_ == 0) session_start_ = now;
    if (!file_) {
        if (std::string error = open_file(); !error.empty()) return error;
    }
    const std::string line = "[" + local_time(now, "%Y-%m-%d %H:%M:%S") + "] " + sender + ": " +
                             plain_chat_text(text) + "\n";
    if (!write_all(file_.get(), line)) {
        return "cannot write to " + path_ + ": " + qorglint_examples::error_text(errno);
    }
    return {};
}

std::string chat_recorder::open_file() {
    if (std::string error = qorglint_examples::make_folders(folder_); !error.empty()) return error;
    const std::string stem = folder_ + "/chat " + local_time(session_start_, "%Y-%m-%d %H-%M-%S");
    for (int number = 1; number <= max_file_number; ++number) {
        const std::string path = stem + (number == 1 ? "" : " (" + std::to_string(number) + ")") + ".txt";
        qorglint_examples::unique_fd file(::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file) {
            file_ = std::move(file);
            path_ = path;
            return {};
        }
        // Only a taken name moves on to the next number, from " (2)" up to " (99)"; any other
        // error stops at once.
        if (errno != EEXIST) {
            return "cannot create " + path + ": " + qorglint_examples::error_text(errno);
        }
    }
    return "every name from \"" + stem + ".txt\" on is taken";
}

}  // namespace recording
