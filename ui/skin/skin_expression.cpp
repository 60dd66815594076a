/*
 * Evaluates skin-file expressions in two passes. The tokenizer cuts the text into operator and
 * term tokens, taking the longest known name at each place. The evaluator then walks those tokens
 * once, summing chains of "*" and "/" factors and collecting anchor flags and a control id into
 * the result's flags. Both passes read the same variable map. A name is split out as its own token
 * only when it is a built-in name, a keyword of the anchored kind, or a variable already set; the
 * evaluator then reads its value from that map.
 */
#include "ui/skin/skin_expression.h"

#include <algorithm>
#include <climits>

#include "platform/sys/leading_integer.h"

namespace qor::ui {
namespace {

struct keyword {
    std::string_view name;
    std::uint32_t flag;
};

// The tokenizer uses these words to split text, and factor turns an exact match into its flag;
// both do so only for the anchored kind.
constexpr keyword anchor_keywords[] = {
    {"Left", anchor_left},   {"Top", anchor_top},       {"Right", anchor_right},
    {"Bottom", anchor_bottom}, {"Width", anchor_width}, {"Height", anchor_height},
    {"ABS", anchor_absolute},
};

// Names that are always read as names, set or not.
constexpr std::string_view automatic_names[] = {"Width", "Height", "bmWidth", "bmHeight"};

bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '.'; }

// Every sum and product passes through here, so an overflow saturates at INT_MIN or INT_MAX
// instead of wrapping.
int clamped(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

struct token {
    char op = 0;  // an operator, or 0 for a term
    std::string_view text;
};

class tokenizer {
public:
    tokenizer(const skin_variables& variables, expression_kind kind)
        : variables_(variables), kind_(kind) {}

    std::vector<token> split(std::string_view text) const {
        std::vector<token> tokens;
        std::size_t i = 0;
        while (i < text.size()) {
            if (is_operator(text[i])) {
                tokens.push_back({text[i], text.substr(i, 1)});
                ++i;
                continue;
            }
            std::size_t length = name_at(text, i);
            if (length == 0) {
                // Other text runs up to the next operator or name.
                length = 1;
                while (i + length < text.size() && !is_operator(text[i + length]) &&
                       name_at(text, i + length) == 0) {
                    ++length;
                }
            }
            tokens.push_back({0, text.substr(i, length)});
            i += length;
        }
        return tokens;
    }

private:
    // The length of the longest name that starts at `at`, or 0.
    std::size_t name_at(std::string_view text, std::size_t at) const {
        const std::string_view rest = text.substr(at);
        std::size_t longest = 0;
        const auto consider = [&](std::string_view name) {
            if (name.size() > longest && rest.starts_with(name)) longest = name.size();
        };
        for (const std::string_view name : automatic_names) consider(name);
        if (kind_ == expression_kind::anchored) {
            for (const keyword& k : anchor_keywords) consider(k.name);
        }
        // Only the variables whose names begin with this character.
        const std::string first(1, rest.front());
        // The map is ordered, so lower_bound of the one-character string finds the first variable
        // starting with that character, and the loop stops at the first key with another first
        // character.
        for (auto it = variables_.lower_bound(first);
             it != variables_.end() && !it->first.empty() && it->first.front() == rest.front(); ++it) {
            consider(it->first);
        }
        return longest;
    }

    const skin_variables& variables_;
    expression_kind kind_;
};

class evaluator {
public:
    evaluator(std::vector<token> tokens, const skin_variables& variables, expression_kind kind)
        : tokens_(std::move(tokens)), variables_(variables), kind_(kind) {}

    skin_value run() {
        long long total = 0;
        int sign = 1;
        while (next_ < tokens_.size()) {
            const char op = tokens_[next_].op;
            // Signs do not combine and the last one before a term wins: "5--3" sets -1 twice and
            // gives 2. The sign returns to + after each term.
            if (op == '+' || op == '-') {
                sign = op == '-' ? -1 : 1;
                ++next_;
                continue;
            }
            total = clamped(total + sign * static_cast<long long>(chain()));
            sign = 1;
        }
        return {clamped(total), flags_};
    }

private:
    // Factors joined by "*" and "/", up to the next "+" or "-", folded from
    // the right: each operator takes the value of everything after it.
    int chain() {
        std::vector<int> factors;
        std::vector<char> operators;
        for (;;) {
            factors.push_back(factor());
            if (next_ >= tokens_.size()) break;
            const char op = tokens_[next_].op;
            // The factor just read becomes a control id: its low 16 bits are or-ed into the upper
            // half of the flags, it counts 0, and the chain ends. A second control id in the same
            // expression is or-ed with the first.
            if (op == '.') {
                flags_ |= static_cast<std::uint32_t>(factors.back() & 0xFFFF) << control_id_shift;
                factors.back() = 0;
                ++next_;
                break;
            }
            if (op != '*' && op != '/') break;
            operators.push_back(op);
            ++next_;
        }
        // Folding from the right, "12/2*3" gives factors 12, 2, 3 and operators "/", "*": value
        // starts at 3, becomes 2*3 = 6, then 12/6 = 2.
        long long value = factors.back();
        for (std::size_t i = operators.size(); i-- > 0;) {
            value = operators[i] == '*' ? clamped(factors[i] * value)
                                        : clamped(factors[i] / (value == 0 ? 1 : value));
        }
        return static_cast<int>(value);
    }

    // The term at the current token; a missing term (an operator in its
    // place, or the end) counts 0 and consumes nothing.
    int factor() {
        // Returning without consuming lets the callers move on: chain consumes a following "*",
        // "/" or ".", and run consumes "+" and "-".
        if (next_ >= tokens_.size() || tokens_[next_].op != 0) return 0;
        const std::string_view text = tokens_[next_++].text;
        // Keywords are checked before variables, so in destination values "Width" and "Height" are
        // always flags even when those variables are set.
        if (kind_ == expression_kind::anchored) {
            for (const keyword& k : anchor_keywords) {
                if (text == k.name) {
                    flags_ |= k.flag;
                    return 0;
                }
            }
        }
        if (const auto it = variables_.find(text); it != variables_.end()) return it->second;
        return sys::leading_integer(text);  // a name not set yet gives 0 as well
    }

    std::vector<token> tokens_;
    const skin_variables& variables_;
    expression_kind kind_;
    std::size_t next_ = 0;
    std::uint32_t flags_ = 0;
};

}  // namespace

skin_value evaluate_expression(std::string_view text, const skin_variables& variables,
                               expression_kind kind) {
    return evaluator(tokenizer(variables, kind).split(text), variables, kind).run();
}

std::vector<std::string_view> split_at(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // An empty text, or one without the separator, gives a single part; "a,,b" gives "a", "", "b".
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::vector<skin_value> evaluate_list(std::string_view text, std::size_t count,
                                      const skin_variables& variables, expression_kind kind) {
    const std::vector<std::string_view> parts = split_at(text, ',');
    std::vector<skin_value> values(count);
    // Parts beyond count are ignored, and values that no part reaches stay {0, 0}.
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        values[i] = evaluate_expression(parts[i], variables, kind);
    }
    return values;
}

}  // namespace qor::ui
