/*
 * Parses the template once into literal pieces and empty slot pieces, then fills slots as
 * arguments arrive and joins the pieces. Each "%N%" becomes an empty piece whose index is stored
 * under N; feed fills every slot of the next number, counting from 1, and a slot never fed stays
 * empty in str's result.
 */
#include "core/format.h"

#include <limits>

namespace mirn {

format::format(std::string_view tmpl) {
    enum class state { normal, after_percent, in_number } st = state::normal;
    std::string piece;
    std::string digits;
    unsigned long number = 0;
    for (char c : tmpl) {
        const bool digit = c >= '0' && c <= '9';
        switch (st) {
        case state::normal:
            if (c == '%') st = state::after_percent;
            else piece += c;
            break;
        case state::after_percent:
            if (c == '%') {
                piece += '%';
                st = state::normal;
            } else if (digit) {
                digits.assign(1, c);
                number = static_cast<unsigned long>(c - '0');
                st = state::in_number;
            } else {
                piece += '%';
                piece += c;
                st = state::normal;
            }
            break;
        case state::in_number:
            if (digit) {
                digits += c;
                // Near the top of the range the number sticks at the maximum instead of wrapping,
                // so an oversized placeholder number cannot turn into a small argument number.
                const unsigned long limit = std::numeric_limits<unsigned long>::max() / 10 - 10;
                number = number > limit ? std::numeric_limits<unsigned long>::max()
                                        : number * 10 + static_cast<unsigned long>(c - '0');
            } else if (c == '%') {
                pieces_.push_back(std::move(piece));
                piece.clear();
                // For "a%1%b" the pieces become "a", "", "b" and number 1 maps to index 1.
                slots_.emplace(number, pieces_.size());
                pieces_.emplace_back();
                st = state::normal;
            } else {
                piece += '%';
                piece += digits;
                piece += c;
                st = state::normal;
            }
            break;
        }
    }
    // A template that ends inside a placeholder keeps that text, so "50%" and "%7" come out
    // unchanged.
    if (st == state::after_percent) piece += '%';
    if (st == state::in_number) piece += "%" + digits;
    pieces_.push_back(std::move(piece));
}

format& format::feed(std::string text) {
    // The argument number advances on every call, whether or not any placeholder uses it.
    auto [first, last] = slots_.equal_range(next_argument_++);
    for (auto it = first; it != last; ++it) pieces_[it->second] = text;
    return *this;
}

std::string format::str() const {
    std::string out;
    for (const auto& piece : pieces_) out += piece;
    return out;
}

}  // namespace mirn
