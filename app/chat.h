#pragma once
// The chat's logic, apart from any window: lines typed here, lines from the
// other side and notices of this program are queued from any thread; the GUI
// thread takes them as time-stamped entries of the view, the session's
// transcript and the history since the last "CLEAR". A view (the window's
// chat control, or the console front-end) shows what take_lines returns.
//
// Threads: add_line, show_notice and received run on any thread and touch
// only the queue (under its lock), the link and the recorder. Everything
// else runs on the GUI thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// How lines leave this side. Any thread.
class chat_link {
public:
    virtual ~chat_link() = default;
    // Sends chat bytes to the other side; dropped when there is no channel.
    virtual void send_to_peer(const std::string& bytes) = 0;
    // The other side's version, empty for a legacy peer or none yet.
    virtual std::string peer_version() const = 0;
    // Whether the other side is a legacy program (its notices stay unseen).
    virtual bool old_peer() const = 0;
    // Sends a "proxylog" text to the server (control call 13); errors ignored.
    virtual void send_proxy_log(const std::string& text) = 0;
};

// Receives a copy of every line (the recording plugin). Any thread.
class chat_recorder {
public:
    virtual ~chat_recorder() = default;
    virtual void record(const std::string& line, const std::string& sender) = 0;
};

class chat {
public:
    // Lines that may wait for the GUI thread; more are dropped and counted,
    // so a flood from the other side cannot take the program's memory.
    static constexpr std::size_t max_queued_lines = 20'000;
    // The transcript and the history keep at most this much of the newest
    // entries.
    static constexpr std::size_t max_kept_bytes = 4u << 20;

    chat(bool is_client, chat_link& link) : is_client_(is_client), link_(link) {}

    // A line the person typed (UTF-8): cut to its limit, sent to the server
    // when it is a desk's "proxylog" command, else shown and sent. False
    // when it was empty.
    bool send_typed(std::string_view typed);
    // Queues `line` (markup, UTF-8) for the view; with `send` also sends it.
    void add_line(const std::string& line, bool send, const std::string& sender);
    // A notice of this program; with `own` it is shown on both sides.
    void show_notice(const std::string& text, bool own);
    // Bytes of the chat channel from the other side.
    void received(std::string_view bytes);
    void set_recorder(chat_recorder* recorder);

    // GUI thread: takes at most `most` queued lines (the oldest), shown at
    // `time_text`: their view entries (chat_entry) go into the transcript
    // and the history. Returns the lines, for the view. A view that takes a
    // bounded number per step keeps its thread responsive under a flood.
    std::vector<std::string> take_lines(std::string_view time_text,
                                        std::size_t most = static_cast<std::size_t>(-1));
    // "CLEAR": the history starts again; the transcript stays.
    void clear_history();
    // "COPY": the history as the clipboard takes it, as markup in the legacy
    // code page and as plain text (UTF-8).
    struct clipboard_text {
        std::string legacy_markup;
        std::string plain;
    };
    clipboard_text copy_history() const;
    // "PROXY_LOG": `typed` goes to the server's log (control call 13), with
    // "proxylog :" in front unless it begins with "proxylog"; it is not cut.
    void send_proxy_log(std::string_view typed);
    // The session has ended and its transcript has been taken.
    void end_session();
    std::string history() const;
    std::string transcript() const;
    // Lines dropped because the queue was full, since the start.
    std::size_t dropped_lines() const;

private:
    struct kept {
        std::deque<std::string> entries;
        std::size_t bytes = 0;
        void add(const std::string& entry);
        std::string joined() const;
        void clear();
    };

    const bool is_client_;
    chat_link& link_;

    mutable std::mutex queue_lock_;  // guards queue_, dropped_ and recorder_
    std::deque<std::string> queue_;
    std::size_t dropped_ = 0;
    chat_recorder* recorder_ = nullptr;

    // GUI thread only.
    kept transcript_;
    kept history_;
};

}  // namespace qor
