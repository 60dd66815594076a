/*
 * A Location header is checked before the status, so a 2xx answer that carries one still counts as
 * redirected; the default outcome is refused.
 */
#include "rpt/session_verdict.h"

namespace mirn {

session_verdict judge_session_response(const http_resp& response) {
    session_verdict verdict;
    verdict.location = response.header("Location");
    if (!verdict.location.empty()) {
        verdict.result = session_verdict::outcome::redirected;
    } else if (response.status_class() == 2) {
        verdict.result = session_verdict::outcome::joined;
    }
    return verdict;
}

}  // namespace mirn
