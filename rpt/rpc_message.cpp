/*
 * Parses one link message into views of its first word, call number and body, and builds call and
 * answer messages. parse returns views into the caller's buffer, so that buffer must outlive the
 * result.
 */
#include "rpt/rpc_message.h"

#include <charconv>

#include "core/exception.h"

namespace mirn::rpc_message {
namespace {

constexpr std::string_view answer_word = "result";

// The call number of an answer line; text that is no number reads as 0.
int parse_call_number(std::string_view text) {
    // Leading spaces are skipped. from_chars stops at the first non-digit, so "12 x" yields 12,
    // while an out-of-range value such as "99999999999" fails and yields 0.
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    int number = 0;
    const char* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    (void)end;
    return error == std::errc() ? number : 0;
}

}  // namespace

parsed parse(std::string_view message, const char* function) {
    const std::size_t line_end = message.find('\n');
    if (line_end == std::string_view::npos) throw mirn::exception(function, 23002, nullptr);
    const std::string_view line = message.substr(0, line_end);
    const std::size_t word_start = line.find_first_not_of(' ');
    if (word_start == std::string_view::npos) throw mirn::exception(function, 23002, nullptr);
    const std::size_t word_end = line.find(' ', word_start);
    // With no space after the word, word_end is npos and the huge length makes substr take the
    // rest of the line.
    const std::string_view word = line.substr(word_start, word_end - word_start);
    const std::string_view rest =
        word_end == std::string_view::npos ? std::string_view() : line.substr(word_end + 1);

    parsed result;
    result.body = message.substr(line_end + 1);
    // Only the exact word "result" marks an answer. Any other word, digits or not, is kept as the
    // call word, and answer later echoes it back unchanged.
    if (word == answer_word) {
        result.is_answer = true;
        result.answer_number = parse_call_number(rest);
    } else {
        result.call_word = word;
    }
    return result;
}

std::string call(int number, std::string_view body) {
    std::string message = std::to_string(number);
    message += '\n';
    message.append(body);
    return message;
}

std::string answer(std::string_view call_word, std::string_view body) {
    std::string message = "result ";
    message.append(call_word);
    message += '\n';
    message.append(body);
    return message;
}

}  // namespace mirn::rpc_message
