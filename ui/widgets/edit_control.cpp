/*
 * A single-line edit window class. The text is kept as UTF-16 in a per-window edit_text, copied
 * into the window text as UTF-8 whenever it changes, and painted here with a sideways scroll that
 * follows the caret. handle turns characters, keys, mouse, clipboard and EM_ messages into
 * edit_text changes and then calls changed, which stores the text, rescrolls, repaints and sends
 * EN_CHANGE only for edits by the person. Paint takes its background brush from the parent. A
 * window's state is made at its first message and dropped at WM_NCDESTROY through the registered
 * forget.
 */
#include "ui/widgets/edit_control.h"


#include "platform/wsl/brush.h"
#include "platform/wsl/clipboard.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/widgets/control_class.h"
#include "ui/widgets/edit_text.h"
#include "ui/widgets/control_state.h"

namespace qor::ui {
namespace {

struct edit_state {
    edit_text text;
    int scroll = 0;             // pixels of text scrolled out on the left
    char16_t pending_high = 0;  // the first half of a pair typed as two WM_CHARs
};

control_state<edit_state>& states() {
    // Never deleted, so no destructor runs for it and it stays valid until the process ends.
    static auto* instance = new control_state<edit_state>;
    return *instance;
}

std::uint32_t style_of(wsl::hwnd window) {
    return static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
}

bool read_only(wsl::hwnd window) { return (style_of(window) & wsl::ES_READONLY) != 0; }

void notify(wsl::hwnd window, std::uint32_t code) {
    const wsl::hwnd parent = wsl::get_parent(window);
    if (parent == 0) return;
    // The control id goes in the low word of wparam, the notification code in the high word, and
    // the control window in lparam.
    const auto id = static_cast<std::uint16_t>(wsl::get_window_long(window, wsl::GWLP_ID));
    wsl::send_message(parent, wsl::WM_COMMAND, wsl::make_wparam(id, static_cast<std::uint16_t>(code)),
                      static_cast<wsl::lparam>(window));
}

// What the field shows: the text, or a dot for each character of a password.
std::string shown_text(wsl::hwnd window, const std::u16string& text, std::size_t units) {
    if (style_of(window) & wsl::ES_PASSWORD) {
        static constexpr std::string_view dot = "\u2022";
        std::string dots;
        for (std::size_t i = 0; i < units; ++i)
            if (text[i] < 0xDC00 || text[i] > 0xDFFF) dots += dot;
        return dots;
    }
    return utf8_of_text(std::u16string_view(text).substr(0, units));
}

int width_of_prefix(wsl::hwnd window, const edit_text& text, std::size_t units) {
    // Measured with the dialog font, the same font paint selects, so caret, selection and click
    // positions line up with the drawn text.
    return wsl::text_extent(wsl::dialog_font(), shown_text(window, text.text(), units)).cx;
}

// Keeps the caret inside the field by scrolling the text sideways.
void scroll_to_caret(wsl::hwnd window, edit_state& state) {
    wsl::rect client;
    wsl::get_client_rect(window, client);
    // At least 1, so a field narrower than its margins still gets a usable scroll.
    const int visible = std::max(1, client.width() - 2 * edit_margin);
    const int caret_x = width_of_prefix(window, state.text, state.text.caret());
    // Example with visible 80: a caret at 130 with scroll 0 sets scroll to 50, putting the caret
    // at the right edge; a caret later at 30 sets scroll to 30, putting it at the left edge.
    if (caret_x - state.scroll > visible) state.scroll = caret_x - visible;
    if (caret_x < state.scroll) state.scroll = caret_x;
    if (state.scroll < 0) state.scroll = 0;
}

// The text changed or the caret moved: store the text, show it, tell the
// parent when the person changed it.
void changed(wsl::hwnd window, edit_state& state, bool text_changed, bool by_person) {
    if (text_changed) {
        const std::string utf8 = utf8_of_text(state.text.text());
        // Stored through the default procedure directly, so the WM_SETTEXT does not come back into
        // handle and reset the text and scroll.
        wsl::def_window_proc(window, wsl::WM_SETTEXT, 0, reinterpret_cast<wsl::lparam>(utf8.c_str()));
    }
    scroll_to_caret(window, state);
    wsl::invalidate_rect(window, nullptr, false);
    if (text_changed && by_person) notify(window, wsl::EN_CHANGE);
}

// The character position nearest to client x.
std::size_t position_at(wsl::hwnd window, const edit_state& state, int x) {
    // Turns the client x into a pixel offset within the unscrolled text. Each boundary's prefix
    // width is then compared with it, starting from position 0. On a tie, the earlier position is
    // kept.
    const int target = x - edit_margin + state.scroll;
    std::size_t best = 0;
    int best_distance = std::abs(target);
    for (std::size_t p = state.text.next_boundary(0); p <= state.text.text().size();
         p = state.text.next_boundary(p)) {
        const int distance = std::abs(width_of_prefix(window, state.text, p) - target);
        if (distance < best_distance) {
            best = p;
            best_distance = distance;
        }
        // Stops after the end position has been measured, so the loop never relies on what
        // next_boundary returns there.
        if (p == state.text.text().size()) break;
    }
    return best;
}

bool copy(wsl::hwnd window, const edit_state& state) {
    // Passwords are never copied. Returning false here also makes cut leave the text alone.
    if (!state.text.has_selection() || (style_of(window) & wsl::ES_PASSWORD)) return false;
    return wsl::set_clipboard_text(utf8_of_text(state.text.selected()));
}

void cut(wsl::hwnd window, edit_state& state) {
    if (read_only(window) || !copy(window, state)) return;
    // Inserting empty text replaces the selection, so this deletes it. Its result tells changed
    // whether the text actually changed.
    changed(window, state, state.text.insert(u""), true);
}

void paste(wsl::hwnd window, edit_state& state) {
    if (read_only(window)) return;
    const std::optional<std::string> pasted = wsl::get_clipboard_text();
    if (!pasted) return;
    // One line: the text up to the first line break.
    std::u16string line = utf16_of_text(*pasted);
    // When there is no line break, find_first_of gives npos, and substr then keeps the whole text.
    line = line.substr(0, line.find_first_of(u"\r\n"));
    changed(window, state, state.text.insert(line), true);
}

void on_char(wsl::hwnd window, edit_state& state, char16_t unit) {
    if (unit == u'\b') {
        if (!read_only(window)) changed(window, state, state.text.erase_back(), true);
        return;
    }
    if (unit < 0x20 || unit == 0x7F || read_only(window)) return;
    // A high surrogate is held until its low half arrives in the next WM_CHAR.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        state.pending_high = unit;
        return;
    }
    std::u16string typed;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A low surrogate with no held high half is dropped.
        if (state.pending_high == 0) return;  // half a character: nothing to type
        typed = {state.pending_high, unit};
    } else {
        typed = {unit};
    }
    // Cleared here, so a held high half followed by an ordinary character is discarded.
    state.pending_high = 0;
    changed(window, state, state.text.insert(typed), true);
}

void on_key(wsl::hwnd window, edit_state& state, wsl::wparam key) {
    const bool shift = wsl::get_key_state(wsl::VK_SHIFT) < 0;
    const bool control = wsl::get_key_state(wsl::VK_CONTROL) < 0;
    edit_text& t = state.text;
    switch (key) {
    case wsl::VK_LEFT: control ? t.move_word_left(shift) : t.move_left(shift); break;
    case wsl::VK_RIGHT: control ? t.move_word_right(shift) : t.move_right(shift); break;
    case wsl::VK_HOME: t.move_home(shift); break;
    case wsl::VK_END: t.move_end(shift); break;
    case wsl::VK_DELETE:
        // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes, alongside Ctrl+X, Ctrl+C
        // and Ctrl+V below.
        if (shift) return cut(window, state);
        if (!read_only(window)) return changed(window, state, t.erase_forward(), true);
        return;
    case wsl::VK_INSERT:
        if (control) copy(window, state);
        if (shift) paste(window, state);
        return;
    default:
        // Only Ctrl+A and Ctrl+C fall through to the repaint at the end; cut and paste call
        // changed themselves, and any other key does nothing.
        if (!control) return;
        if (key == 'A') t.select_all();
        else if (key == 'C') copy(window, state);
        else if (key == 'X') return cut(window, state);
        else if (key == 'V') return paste(window, state);
        else return;
        break;
    }
    // Only the caret or the selection moved, so there is no text to store and no EN_CHANGE.
    changed(window, state, false, false);
}

wsl::colour background_of(wsl::dc& context) {
    // The parent's control colour leaves its background colour in the context.
    const wsl::colour before = context.set_bk_colour(0);
    context.set_bk_colour(before);
    return before;
}

// The background from the parent's control colour, the text scrolled to the
// caret, the selection highlighted and the caret while focused.
void paint(wsl::hwnd window, wsl::dc& context_ref) {
    wsl::dc* context = &context_ref;
    edit_state& state = states().of(window);
    wsl::rect client;
    wsl::get_client_rect(window, client);
    context->select_font(wsl::dialog_font());
    context->set_bk_colour(wsl::get_sys_color(wsl::COLOR_WINDOW));
    context->set_text_colour(wsl::get_sys_color(wsl::COLOR_WINDOWTEXT));
    const wsl::hwnd parent = wsl::get_parent(window);
    // A read-only field asks for its colours the way static text does.
    const std::uint32_t message = read_only(window) ? wsl::WM_CTLCOLORSTATIC : wsl::WM_CTLCOLOREDIT;
    const auto brush = parent ? static_cast<wsl::hbrush>(wsl::send_message(
                                    parent, message, wsl::dc_to_wparam(context),
                                    static_cast<wsl::lparam>(window)))
                              : 0;
    // Without a usable brush, the field is filled with the context's background colour. That is
    // either the colour the parent set while answering, or the window colour set above.
    if (brush == 0 || !wsl::fill_rect(*context, client, brush))
        context->fill_rect(client, background_of(*context));
    context->set_bk_mode(wsl::TRANSPARENT);
    const edit_text& t = state.text;
    const int left = edit_margin - state.scroll;
    const int height = wsl::text_extent(wsl::dialog_font(), "Ag").cy;
    // Centres one line vertically; "Ag" is measured so the height covers both ascenders and
    // descenders.
    const int top = (client.height() - height) / 2;
    const bool focused = wsl::get_focus() == window;
    // The selection is shown only while the field has the focus.
    const bool selection = t.has_selection() && focused;
    const int from = left + width_of_prefix(window, t, t.selection_start());
    const int to = left + width_of_prefix(window, t, t.selection_end());
    if (selection)
        context->fill_rect({from, top, to, top + height}, wsl::get_sys_color(wsl::COLOR_HIGHLIGHT));
    const std::string shown = shown_text(window, t.text(), t.text().size());
    constexpr std::uint32_t format = wsl::DT_LEFT | wsl::DT_SINGLELINE | wsl::DT_NOPREFIX | wsl::DT_NOCLIP;
    // The right edge is pushed out by the scroll so the text, shifted left by the scroll, still
    // reaches the client's right edge.
    wsl::rect line{left, top, client.right + state.scroll, top + height};
    context->draw_text(shown, line, format);
    if (selection) {
        // The selected characters again, in the highlight's text colour.
        const int saved = context->save_dc();
        context->intersect_clip_rect({from, top, to, top + height});
        context->set_text_colour(wsl::get_sys_color(wsl::COLOR_HIGHLIGHTTEXT));
        line = {left, top, client.right + state.scroll, top + height};
        context->draw_text(shown, line, format);
        context->restore_dc(saved);
    }
    if (focused) {
        const int x = left + width_of_prefix(window, t, t.caret());
        // A one-pixel caret in the current text colour, drawn after the selection so it stays
        // visible on top.
        context->fill_rect({x, top, x + 1, top + height}, context->text_colour());
    }
}

wsl::lresult selection_answer(const edit_state& state, wsl::wparam w, wsl::lparam l) {
    const auto start = static_cast<std::uint32_t>(state.text.selection_start());
    const auto end = static_cast<std::uint32_t>(state.text.selection_end());
    if (w != 0) *reinterpret_cast<std::uint32_t*>(w) = start;
    if (l != 0) *reinterpret_cast<std::uint32_t*>(l) = end;
    // The return packs start into the low word and end into the high word, each capped at 0xFFFF;
    // the full values go through the pointers in w and l when given. Example: a selection from 3
    // to 70000 returns low 3 and high 0xFFFF.
    return static_cast<wsl::lresult>(wsl::make_wparam(static_cast<std::uint16_t>(std::min(start, 0xFFFFu)),
                                                      static_cast<std::uint16_t>(std::min(end, 0xFFFFu))));
}

// EM_SETSEL: -1 as start removes the selection; -1 as end means the end.
void set_selection(edit_state& state, wsl::wparam w, wsl::lparam l) {
    const auto start = static_cast<std::intptr_t>(w);
    const std::size_t size = state.text.text().size();
    if (start == -1) {
        // Collapses the selection onto the caret.
        state.text.select(state.text.caret(), state.text.caret());
        return;
    }
    // Any negative end selects to the end of the text. Example: EM_SETSEL(2, -1) on 10 units
    // selects 2 to 10.
    const std::size_t end = l < 0 ? size : static_cast<std::size_t>(l);
    state.text.select(static_cast<std::size_t>(start), end);
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                   wsl::lparam l) {
    edit_state& state = states().of(window);
    switch (message) {
    case wsl::WM_CREATE:
        // Takes the creation text already stored as the window text. The break returns none, so
        // the default procedure still sees WM_CREATE.
        state.text.set_text(utf16_of_text(wsl::get_window_text(window)));
        break;
    case wsl::WM_SETTEXT:
        state.text.set_text(utf16_of_text(l != 0 ? reinterpret_cast<const char*>(l) : ""));
        // The scroll is reset so the new text starts from its beginning before changed scrolls to
        // the caret.
        state.scroll = 0;
        changed(window, state, true, false);
        // by_person is false, so setting the text from code sends no EN_CHANGE.
        return 1;
    case wsl::WM_CHAR:
        on_char(window, state, static_cast<char16_t>(w));
        return 0;
    case wsl::WM_KEYDOWN:
        on_key(window, state, w);
        return 0;
    case wsl::WM_LBUTTONDOWN: {
        if (wsl::get_focus() != window) wsl::set_focus(window);
        const std::size_t at = position_at(window, state, wsl::point_from_lparam(l).x);
        if (w & wsl::MK_SHIFT) {
            // Shift+click keeps the selection end that is away from the caret as the anchor and
            // extends the selection from it to the clicked position.
            state.text.select(state.text.selection_start() == state.text.caret()
                                  ? state.text.selection_end()
                                  : state.text.selection_start(),
                              at);
        } else {
            state.text.select(at, at);
        }
        // Capturing the mouse lets a drag keep extending the selection outside the field until the
        // button is released.
        wsl::set_capture(window);
        changed(window, state, false, false);
        return 0;
    }
    case wsl::WM_MOUSEMOVE:
        if (wsl::get_capture() == window) {
            // The end away from the caret stays fixed while the caret follows the mouse.
            const std::size_t anchor = state.text.caret() == state.text.selection_start()
                                           ? state.text.selection_end()
                                           : state.text.selection_start();
            state.text.select(anchor, position_at(window, state, wsl::point_from_lparam(l).x));
            changed(window, state, false, false);
        }
        return 0;
    case wsl::WM_LBUTTONUP:
        if (wsl::get_capture() == window) wsl::release_capture();
        return 0;
    case wsl::WM_LBUTTONDBLCLK:
        state.text.select_all();
        changed(window, state, false, false);
        return 0;
    case wsl::WM_SETFOCUS:
        wsl::invalidate_rect(window, nullptr, false);
        notify(window, wsl::EN_SETFOCUS);
        return 0;
    case wsl::WM_KILLFOCUS:
        wsl::invalidate_rect(window, nullptr, false);
        notify(window, wsl::EN_KILLFOCUS);
        return 0;
    case wsl::WM_CUT: cut(window, state); return 0;
    case wsl::WM_COPY: copy(window, state); return 0;
    case wsl::WM_PASTE: paste(window, state); return 0;
    case wsl::WM_CLEAR:
        if (!read_only(window)) changed(window, state, state.text.insert(u""), true);
        return 0;
    case wsl::EM_GETSEL:
        return selection_answer(state, w, l);
    case wsl::EM_SETSEL:
        set_selection(state, w, l);
        changed(window, state, false, false);
        return 0;
    case wsl::EM_REPLACESEL: {
        const std::u16string text = utf16_of_text(l != 0 ? reinterpret_cast<const char*>(l) : "");
        // Replaces the selection without checking ES_READONLY and without sending EN_CHANGE.
        changed(window, state, state.text.insert(text), false);
        return 0;
    }
    case wsl::EM_LIMITTEXT:
        state.text.set_limit(w);
        return 0;
    case wsl::EM_SETREADONLY: {
        const std::uint32_t style = style_of(window);
        wsl::set_window_long(window, wsl::GWL_STYLE,
                             static_cast<std::intptr_t>(w ? style | wsl::ES_READONLY : style & ~wsl::ES_READONLY));
        wsl::invalidate_rect(window, nullptr, false);
        // Nonzero reports success.
        return 1;
    }
    default:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool register_edit_class() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive and select everything. The I-beam cursor
    // marks the field as text.
    return register_control_class(edit_class_name,
                                  {handle, paint, [](wsl::hwnd window) { states().forget(window); }},
                                  wsl::class_traits{wsl::CS_DBLCLKS, wsl::cursor_shape::ibeam});
}

}  // namespace qor::ui
