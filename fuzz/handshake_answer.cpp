// Feeds arbitrary bytes, as the relay server's answer and what follows it,
// into a started session handshake. The first input byte picks where the
// bytes are cut into two deliveries. Checks: nothing escapes the receive
// path; the session is either answered, closed after reporting `broken`
// once, or still waiting; an answered session passed exactly the bytes after
// the answer head to the layer above and sent what waited for the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/object.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_transport.h"
#include "rpt/http_text.h"
#include "rpt/session_handshake.h"
#include "rpt/session_verdict.h"

using qor_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = bytes.size() * data[0] / 255;

    mirn::object<qor_fuzz::memory_sink> upper(new qor_fuzz::memory_sink);
    mirn::object<qor_fuzz::memory_transport> lower(new qor_fuzz::memory_transport);
    mirn::object<rptSession> session(new rptSession(upper, false));
    lower->set_sink(session);
    session->start(4711, "id", "key", lower);
    session->send("early");
    session->received(bytes.substr(0, cut));
    if (!lower->closed) session->received(bytes.substr(cut));

    const std::string head = session->response_text();
    if (!head.empty()) {
        // Answered: the head is a prefix of the input, the rest went up.
        check(bytes.compare(0, head.size(), head) == 0);
        check(head.size() <= mirn::http_text::max_head_size);
        if (!lower->closed) {
            check(upper->bytes == bytes.substr(head.size()));
            check(lower->sent.size() == 2 && lower->sent[1] == "early");
            const mirn::http_resp response = session->wait_for_response(0);
            check(response.status_detail() >= 0 && response.status_detail() < 100);
            mirn::judge_session_response(response);
        }
    } else if (lower->closed) {
        check(upper->broken_calls == 1 && upper->bytes.empty());
    } else {
        check(bytes.find("\r\n\r\n") == std::string::npos);
        check(bytes.size() < mirn::http_text::max_head_size);
        check(upper->broken_calls == 0 && lower->sent.size() == 1);
    }
    session->close();
    check(upper->broken_calls == 1);
    return 0;
}
