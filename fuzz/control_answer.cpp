// Feeds arbitrary bytes to the program's readers of what the relay sends:
// control call answers (status, session creation, server lists), the text of
// a call from the server, session messages, a prompt request and stored
// scrambled credentials.
// Checks: only the documented exception escapes, and what reads as a
// one-string packet gives back exactly that string.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/control_rpc.h"
#include "app/credential_prompt.h"
#include "app/credential_scrambler.h"
#include "app/session_message.h"
#include "app/session_sinks.h"
#include "core/packet.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const mirn::packet results = qor::control_results(input);
        try {
            qor::read_created_session(results);
        } catch (const qor::control_rpc::exception&) {
        }
        try {
            const auto servers = qor::read_string_list(results);
            qor_fuzz::check(servers.size() <= results.size());
        } catch (const qor::control_rpc::exception&) {
        }
    } catch (const qor::control_rpc::exception&) {
    }

    const std::string text = qor::server_request_text(input);
    mirn::packet rebuilt;
    mirn::push(rebuilt, text);
    qor_fuzz::check(text == input || rebuilt == input);

    if (const auto message = qor::read_session_message(input)) {
        qor_fuzz::check(!message->ends_session ||
                        message->what == qor::session_message::kind::notice);
    }

    qor::credential_prompts prompts;
    qor_fuzz::check(!prompts.take(input).has_value());
    if (const auto plain = qor::unscramble_credential(input)) {
        qor_fuzz::check(plain->size() <= qor::scrambled_text_limit);
    }
    return 0;
}
