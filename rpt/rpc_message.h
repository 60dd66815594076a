#pragma once
// The messages of the RPC link as a pure codec. A call is its number in
// decimal, a line feed and the request body; its answer is "result ", the
// same number, a line feed and the result body. Used by rpcWrapper and by
// the relay.

#include <string>
#include <string_view>

namespace mirn::rpc_message {

struct parsed {
    bool is_answer = false;
    // An answer's call number (text that is no number reads as 0).
    int answer_number = 0;
    // A call's first word: its number as the caller wrote it.
    std::string_view call_word;
    std::string_view body;
};

// Splits one message (views into `message`). A message without a line feed
// or with an empty first line throws code 23002 from `function`.
parsed parse(std::string_view message, const char* function);

// The call message for `number`.
std::string call(int number, std::string_view body);
// The answer to the call whose first word was `call_word`.
std::string answer(std::string_view call_word, std::string_view body);

}  // namespace mirn::rpc_message
