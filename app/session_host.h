#pragma once
// What the session needs from the main dialog: its log, its request queue,
// the notifications to an embedding process, message boxes and the window.
// Implemented by CQORDialog. Each member says from which threads it may be
// called.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace qor {

struct credential_prompt;

// Message box flags the session uses.
inline constexpr std::uint32_t session_box_flags = 0x50000;   // OK, foreground, topmost
inline constexpr std::uint32_t session_question_flags = 0x50004;  // Yes/No, foreground, topmost
inline constexpr std::uint32_t session_error_flags = 0x50030;  // OK, exclamation, foreground, topmost
inline constexpr const char* session_error_caption = "QOR Glint Error";

class session_host {
public:
    virtual ~session_host() = default;
    // Any thread.
    virtual void log(const std::string& line) = 0;
    virtual void post_request(std::string request) = 0;
    // A request that came from the network: queued like post_request while
    // the request queue has room, else dropped (false).
    virtual bool offer_request(std::string request) = 0;
    virtual bool notify_parent(std::uint32_t code, std::uint32_t value) = 0;
    // Shows a modal box and returns the answer (IDOK, IDYES ...); any thread.
    virtual int message_box(const std::string& text, const std::string& caption,
                            std::uint32_t flags) = 0;
    // Runs a markup dialog owned by the window, with (key, value)
    // replacements in its data texts, and returns its result: 1 when
    // accepted, 2 when refused, closed or when it cannot be shown (the
    // default). `results`, when given, receives the results document as
    // markup text. GUI thread.
    virtual int show_markup_dialog(const std::string& markup,
                                   const std::vector<std::pair<std::string, std::string>>& replacements = {},
                                   std::string* results = nullptr) {
        (void)markup;
        (void)replacements;
        (void)results;
        return 2;
    }
    // Asks the person for the credentials of `prompt` (its texts, kind and
    // endpoint) and fills in what was entered; returns the result (1 = OK),
    // or 0 when no dialog can be shown (the default). GUI thread.
    virtual int ask_credentials(credential_prompt& prompt) {
        (void)prompt;
        return 0;
    }
    // Shows `text` in the window's status area; any thread.
    virtual void show_status(const std::string& text) = 0;
    // Bytes of the chat channel from the other side; any thread.
    virtual void chat_received(std::string_view bytes) = 0;
    // The monotonic millisecond clock of the session's timing; any thread.
    virtual std::uint64_t now_ms() const { return mirn::now_ms(); }
    // The log's debug mode ("Enable Debug Log"); any thread.
    virtual bool debug_mode() const = 0;
    virtual void switch_to_debug() = 0;
    // GUI thread.
    virtual void run_main_actions(std::string_view event) = 0;
    // A notice of this program in the chat.
    virtual void chat_line(const std::string& text) = 0;
    // A plugin's chat line: with `own` shown (and sent) as this side's, else
    // as a notice. Any thread.
    virtual void plugin_chat(const std::string& text, bool own) = 0;
    // The program's arguments from the second on. Any thread.
    virtual const std::vector<std::string>& arguments() const = 0;
    // The session's chat transcript as markup, and the end of the session's
    // chat once its transcript has been taken.
    virtual std::string chat_transcript() = 0;
    virtual void chat_session_ended() = 0;
    // Refreshes the window's view for the session state (and notifies an
    // embedding process while connected).
    virtual void refresh_view() = 0;
    // Asks the window to close (WM_CLOSE).
    virtual void post_close() = 0;
    // The main window's status as plugins learn it ("normal", "iconized",
    // "minimized"). GUI thread.
    virtual std::string window_status() const { return "normal"; }
};

}  // namespace qor
