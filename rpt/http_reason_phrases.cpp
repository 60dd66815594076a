/*
 * Maps HTTP status codes to reason phrases through a constexpr table that is kept sorted by code,
 * checked at compile time and searched by binary search.
 */
#include "rpt/http_reason_phrases.h"

#include <algorithm>
#include <array>

namespace xstd {
namespace {

// One status code and its phrase; the views point at string literals, so they stay valid for the
// program's life.
struct phrase_entry {
    int status;
    std::string_view phrase;
};

// The Reason-Phrase list of HTTP/1.1 (RFC 2616, 6.1.1), sorted by code.
constexpr std::array phrase_table{
    phrase_entry{100, "Continue"},
    phrase_entry{101, "Switching Protocols"},
    phrase_entry{200, "OK"},
    phrase_entry{201, "Created"},
    phrase_entry{202, "Accepted"},
    phrase_entry{203, "Non-Authoritative Information"},
    phrase_entry{204, "No Content"},
    phrase_entry{205, "Reset Content"},
    phrase_entry{206, "Partial Content"},
    phrase_entry{300, "Multiple Choices"},
    phrase_entry{301, "Moved Permanently"},
    phrase_entry{302, "Found"},
    phrase_entry{303, "See Other"},
    phrase_entry{304, "Not Modified"},
    phrase_entry{305, "Use Proxy"},
    phrase_entry{307, "Temporary Redirect"},
    phrase_entry{400, "Bad Request"},
    phrase_entry{401, "Unauthorized"},
    phrase_entry{402, "Payment Required"},
    phrase_entry{403, "Forbidden"},
    phrase_entry{404, "Not Found"},
    phrase_entry{405, "Method Not Allowed"},
    phrase_entry{406, "Not Acceptable"},
    phrase_entry{407, "Proxy Authentication Required"},
    phrase_entry{408, "Request Time-out"},
    phrase_entry{409, "Conflict"},
    phrase_entry{410, "Gone"},
    phrase_entry{411, "Length Required"},
    phrase_entry{412, "Precondition Failed"},
    phrase_entry{413, "Request Entity Too Large"},
    phrase_entry{414, "Request-URI Too Large"},
    phrase_entry{415, "Unsupported Media Type"},
    phrase_entry{416, "Requested range not satisfiable"},
    phrase_entry{417, "Expectation Failed"},
    phrase_entry{500, "Internal Server Error"},
    phrase_entry{501, "Not Implemented"},
    phrase_entry{502, "Bad Gateway"},
    phrase_entry{503, "Service Unavailable"},
    phrase_entry{504, "Gateway Time-out"},
    phrase_entry{505, "HTTP Version not supported"},
};

// lower_bound below relies on this order; an entry added out of place fails the build instead of
// breaking look-ups.
static_assert(std::is_sorted(phrase_table.begin(), phrase_table.end(),
                             [](const phrase_entry& a, const phrase_entry& b) {
                                 return a.status < b.status;
                             }));

}  // namespace

std::string_view http_reason_phrase(int status) {
    // Finds the first entry whose status is not below the wanted one: for 306 that is 307, whose
    // code differs, so the result is empty.
    const auto it = std::lower_bound(
        phrase_table.begin(), phrase_table.end(), status,
        [](const phrase_entry& entry, int wanted) { return entry.status < wanted; });
    // Codes above the last entry, such as 600, leave the iterator at end and also give an empty
    // text.
    return it != phrase_table.end() && it->status == status ? it->phrase : std::string_view();
}

}  // namespace xstd
