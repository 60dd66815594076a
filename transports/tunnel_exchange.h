#pragma once
// The HTTP tunnel's request exchanges on a blocking connection: a request
// sent and its answer's head read within a time-out, or (for a POST whose
// body follows at once) the head sent alone.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "rpt/http_message.h"
#include "rpt/socket.h"
#include "transports/tunnel_answer.h"

namespace mirn {

// Sends `request` and reads the answer's head; no head within
// `timeout_seconds` of silence throws receive_timeout_e, a connection that
// ends first code 20005 naming "mirn::get_response".
tunnel_answer exchange(socket& connection, const xstd::http& request,
                       std::int64_t timeout_seconds);

// Sends the head of `request` only.
void send_head(socket& connection, const xstd::http& request);

// Throws code 20005 naming `function` unless `answer` is 200: the status,
// its phrase and `what` the request was.
void expect_ok(const tunnel_answer& answer, const char* function, const std::string& what);

}  // namespace mirn
