/*
 * Routes library log lines into one chat through file-level state. enable points the globals at
 * this log's chat and installs on_library_line as the library callback, which filters each line
 * and shows it with a side letter. The globals are read and written under the library lock. A
 * thread-local counter stops a thread from showing lines it logs while it is showing one.
 */
#include "app/debug_chat_log.h"

#include <algorithm>
#include <set>

#include "app/chat.h"
#include "core/library_lock.h"
#include "core/log.h"

namespace qor {
namespace {

// Guarded by the library lock: the filters, and the log whose chat shows
// the lines (null while none is enabled).
std::set<std::string, std::less<>> g_filters;
debug_chat_log* g_shown_by = nullptr;
chat* g_chat = nullptr;
char g_side = 'C';
thread_local int t_quiet = 0;

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string cut_debug_filter(std::string_view typed) {
    std::size_t characters = 0, end = 0;
    // Each pass takes one lead byte plus its UTF-8 continuation bytes. A two-byte "é" therefore
    // counts once, and the cut falls only between characters.
    while (end < typed.size() && characters < max_debug_filter_characters) {
        ++end;
        while (end < typed.size() && continues_character(typed[end])) ++end;
        ++characters;
    }
    return std::string(typed.substr(0, end));
}

debug_chat_log::~debug_chat_log() {
    if (!enabled_) return;
    mirn::set_debug_callback(nullptr);
    mirn::library_guard guard;
    // The globals are cleared only when no later log has taken them over.
    if (g_shown_by == this) {
        g_shown_by = nullptr;
        g_chat = nullptr;
    }
}

void debug_chat_log::enable() {
    chat_.show_notice("mirn debug mode enabled", false);
    {
        // The globals are set before the callback is installed, so the very first line already
        // finds the chat.
        mirn::library_guard guard;
        g_shown_by = this;
        g_chat = &chat_;
        g_side = client_ ? 'C' : 'D';
    }
    enabled_ = true;
    mirn::set_debug_callback(&debug_chat_log::on_library_line);
}

void debug_chat_log::change_filters(std::string_view text) {
    std::string notice;
    {
        mirn::library_guard guard;
        if (text.empty()) {
            g_filters.clear();
            notice = "filters cleared";
        } else {
            g_filters.emplace(text);
            notice = "filter added: [" + std::string(text) + "]";
        }
    }
    chat_.show_notice(notice, false);
}

bool debug_chat_log::passes(std::string_view message) {
    mirn::library_guard guard;
    return g_filters.empty() ||
           std::any_of(g_filters.begin(), g_filters.end(),
                       [message](const std::string& filter) { return message.find(filter) != std::string_view::npos; });
}

void debug_chat_log::on_library_line(const char* message) {
    // passes takes the library lock and releases it before the lock below is taken, so the lock is
    // never held twice.
    if (t_quiet > 0 || message == nullptr || !passes(message)) return;
    ++t_quiet;  // the notice's own log lines stay out of the chat
    {
        mirn::library_guard guard;
        // The side letter is prepended; a line "x" on the desk side shows as "Dx".
        if (g_chat != nullptr) g_chat->show_notice(g_side + std::string(message), false);
    }
    --t_quiet;
}

// A counter rather than a flag, so nested scopes unquiet the thread only when the outermost one
// ends.
debug_chat_log::quiet_scope::quiet_scope() { ++t_quiet; }
debug_chat_log::quiet_scope::~quiet_scope() { --t_quiet; }

}  // namespace qor
