#pragma once
// The library's log lines as chat notices, switched on by a debug key: each
// line (without its time) shows as "C" (client) or "D" (desk) followed by
// the line. With filters set, only lines that contain one of them (case
// sensitive) show. There is one per process, as the library log has one
// callback; the filters are guarded by the library lock.

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

class chat;

// The most characters a filter keeps.
inline constexpr std::size_t max_debug_filter_characters = 511;
// The first max_debug_filter_characters characters of `typed` (UTF-8),
// never half a character.
std::string cut_debug_filter(std::string_view typed);

class debug_chat_log {
public:
    debug_chat_log(chat& target, bool client) : chat_(target), client_(client) {}
    // Removes the callback when this log had installed it.
    ~debug_chat_log();
    debug_chat_log(const debug_chat_log&) = delete;
    debug_chat_log& operator=(const debug_chat_log&) = delete;

    // Shows "mirn debug mode enabled" and installs the callback; there is no
    // way back.
    void enable();
    bool enabled() const { return enabled_; }
    // A non-empty `text` becomes a filter ("filter added: [text]"), an empty
    // one clears them ("filters cleared"). The notice is shown in the chat.
    void change_filters(std::string_view text);
    // Whether `message` passes the filters. Any thread.
    static bool passes(std::string_view message);

    // While one lives on a thread, that thread's log lines are not shown: the
    // chat logs what it shows, which would show again, without end.
    class quiet_scope {
    public:
        quiet_scope();
        ~quiet_scope();
        quiet_scope(const quiet_scope&) = delete;
        quiet_scope& operator=(const quiet_scope&) = delete;
    };

private:
    static void on_library_line(const char* message);

    chat& chat_;
    const bool client_;
    bool enabled_ = false;
};

}  // namespace qor
