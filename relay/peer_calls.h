#pragma once
// The relay's own calls to the program on one connection's RPC link: a text
// request, sent as a call whose body is a packet holding the text. The
// program answers each (its RPC sink says "ok"); the relay only logs the
// answer. Thread-safe.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace relay {

class peer_calls {
public:
    // Calls left unanswered at once; beyond this a new call is refused, so a
    // program that never answers cannot make the relay keep texts forever.
    static constexpr std::size_t max_waiting = 64;

    // The RPC message of a new call with `text`, or nothing when too many
    // calls wait.
    std::optional<std::string> start(const std::string& text);
    // The log text for an answer to `number` with `body` ("call 3 \"text\"
    // answered \"ok\""), or nothing when no such call waits (the number 0 of
    // keep-alives included).
    std::optional<std::string> answered(int number, std::string_view body);

private:
    std::mutex lock_;
    int next_number_ = 1;
    std::map<int, std::string> waiting_;  // call number -> text
};

// An answer body as text: the string it holds when it is a packet of one
// string, otherwise the bytes as they are, with control characters as "?".
std::string answer_text(std::string_view body);

}  // namespace relay
