/*
 * Routes chat lines. Typed lines, received lines and notices all pass through add_line, which
 * sends own lines to the peer in the encoding its version needs, adds links, hands a copy to the
 * recorder and queues the line. The queue, the drop count and the recorder pointer are shared
 * across threads under queue_lock_. take_lines drains the queue on the GUI thread into the
 * size-bounded transcript and history.
 */
#include "app/chat.h"

#include "app/chat_text.h"

#include <algorithm>
#include <iterator>

namespace qor {
namespace {

const char* own_sender(bool is_client) { return is_client ? "client" : "desk"; }

// Set while this thread hands a line to the recorder: a recorder that writes
// chat back must not be handed its own line again.
thread_local bool recording = false;

}  // namespace

bool chat::send_typed(std::string_view typed) {
    const std::string text = cut_typed_line(typed);
    if (text.empty()) return false;
    // On the desk, a proxylog command goes only to the server and is neither shown nor sent to the
    // peer.
    if (!is_client_ && is_proxylog(text)) {
        link_.send_proxy_log(text);
        return true;
    }
    add_line(own_chat_line(is_client_, text), true, own_sender(is_client_));
    return true;
}

void chat::add_line(const std::string& line, bool send, const std::string& sender) {
    if (send) {
        // Peers below version 2.3 get bytes in the legacy code page; newer ones get UTF-8 behind
        // the mark that decode_chat_bytes looks for.
        link_.send_to_peer(peer_needs_legacy_text(link_.peer_version())
                               ? legacy_chat_bytes(line)
                               : std::string(utf8_mark) + line);
    }
    std::string linked = with_links(line);
    chat_recorder* recorder = nullptr;
    {
        std::lock_guard guard(queue_lock_);
        // The pointer is copied under the lock and record runs after the lock is released, so a
        // recorder that calls add_line does not block on queue_lock_. The thread_local flag keeps
        // that nested line from being recorded again.
        recorder = recorder_;
    }
    if (recorder && !recording) {
        recording = true;
        recorder->record(linked, sender);
        recording = false;
    }
    std::lock_guard guard(queue_lock_);
    // A full queue drops the new line, not older ones, after the line was already sent and
    // recorded.
    if (queue_.size() >= max_queued_lines) {
        ++dropped_;
        return;
    }
    queue_.push_back(std::move(linked));
}

void chat::show_notice(const std::string& text, bool own) {
    // A desk whose peer is a legacy program neither shows nor sends any notice.
    if (!is_client_ && link_.old_peer()) return;
    if (own) {
        add_line((is_client_ ? "Client " : "Desk ") + text, true, own_sender(is_client_));
    } else {
        add_line(text, false, "message");
    }
}

void chat::received(std::string_view bytes) {
    // The cut comes before decoding, so the limit applies to wire bytes, not characters.
    std::string line = decode_chat_bytes(bytes.substr(0, max_received_line_bytes));
    add_line(line, false, own_sender(!is_client_));
}

void chat::set_recorder(chat_recorder* recorder) {
    std::lock_guard guard(queue_lock_);
    recorder_ = recorder;
}

std::vector<std::string> chat::take_lines(std::string_view time_text, std::size_t most) {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(queue_lock_);
        // Lines are moved out under the lock and formatted afterwards, so other threads can keep
        // queueing while the transcript and history grow.
        const std::size_t taken = std::min(most, queue_.size());
        lines.assign(std::make_move_iterator(queue_.begin()),
                     std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(taken)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    for (const std::string& line : lines) {
        const std::string entry = chat_entry(time_text, line);
        transcript_.add(entry);
        history_.add(entry);
    }
    return lines;
}

void chat::clear_history() { history_.clear(); }

chat::clipboard_text chat::copy_history() const {
    const std::string markup = history_.joined();
    return {legacy_chat_bytes(markup), plain_text(markup)};
}

void chat::send_proxy_log(std::string_view typed) {
    static constexpr std::string_view prefix = "proxylog :";
    link_.send_proxy_log(is_proxylog(typed) ? std::string(typed)
                                            : std::string(prefix) + std::string(typed));
}

void chat::end_session() {
    transcript_.clear();
    history_.clear();
}

std::string chat::history() const { return history_.joined(); }
std::string chat::transcript() const { return transcript_.joined(); }

std::size_t chat::dropped_lines() const {
    std::lock_guard guard(queue_lock_);
    return dropped_;
}

void chat::kept::add(const std::string& entry) {
    entries.push_back(entry);
    bytes += entry.size();
    // The oldest entries are dropped until the total is back at max_kept_bytes or below. The
    // newest entry always stays, even when it alone exceeds the limit.
    while (bytes > max_kept_bytes && entries.size() > 1) {
        bytes -= entries.front().size();
        entries.pop_front();
    }
}

std::string chat::kept::joined() const {
    std::string text;
    text.reserve(bytes);
    for (const std::string& entry : entries) text += entry;
    return text;
}

void chat::kept::clear() {
    entries.clear();
    bytes = 0;
}

}  // namespace qor
