/*
 * Maps the button-set bits of a message box type to its button IDs in display order. The
 * default-button field, read as a zero-based index into that list, picks the default answer.
 */
#include "platform/wsl/message_box_answer.h"

#include "platform/wsl/constants.h"

namespace wsl {

std::vector<int> message_box_buttons(std::uint32_t type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK: return {IDOK};
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default: return {};
    }
}

int default_answer(std::uint32_t type) {
    const auto buttons = message_box_buttons(type);
    if (buttons.empty()) return 0;
    // Example: MB_YESNOCANCEL with a field of 1 answers IDNO. A field of 3 lies past the three
    // buttons, so the answer falls back to the first one, IDYES.
    const std::size_t chosen = (type & MB_DEFMASK) >> 8;
    return chosen < buttons.size() ? buttons[chosen] : buttons.front();
}

}  // namespace wsl
