#pragma once
// Writes a session's chat lines to a file of their own: "chat DATE TIME.txt"
// (the session's start) in the recording folder, one line per chat line,
// "[YYYY-MM-DD HH:MM:SS] sender: text", the text without its markup.
// Lines come from any thread.

#include <ctime>
#include <mutex>
#include <string>

#include "plugins/examples/common/unique_fd.h"

namespace recording {

class chat_recorder {
public:
    explicit chat_recorder(std::string folder) : folder_(std::move(folder)) {}

    // A session starts at `start`: its lines go to a new file.
    void begin_session(std::time_t start);
    // The session's file is closed.
    void end_session();
    // Appends the line (opening the session's file on its first line); ""
    // or why it failed.
    std::string record(const std::string& sender, const std::string& text, std::time_t now);

    // The file of the current session, "" before its first line.
    std::string file_path() const;

private:
    std::string open_file();

    const std::string folder_;
    mutable std::mutex lock_;
    std::time_t session_start_ = 0;      // guarded by lock_; 0: none yet
    qorglint_examples::unique_fd file_;  // guarded by lock_
    std::string path_;                   // guarded by lock_
};

// The chat text as a line of plain text: no byte-order mark, no markup
// ("<br>" becomes a space), no line breaks, the five markup entities decoded.
std::string plain_chat_text(const std::string& text);

}  // namespace recording
