#pragma once
// mirn::http_resp: a one-shot parser of a complete HTTP response head, for the
// relay server's HTTP-style answers ("HTTP/1.0 200 OK", header lines, an
// empty line, then whatever follows).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/exception.h"

namespace mirn {

MIRN_DECLARE_EXCEPTION(http_invalid_e, "invalid HTTP request/response");

class http_resp {
public:
    // Whether `input` holds a whole head (up to its first "\r\n\r\n"). Throws
    // http_invalid_e when it cannot end within http_text::max_head_size bytes.
    static bool complete(std::string_view input);

    // Parses `text`: the status line, header lines up to an empty line, and
    // the rest. Throws http_invalid_e for a malformed status line, version or
    // header line, and for a head longer than http_text::max_head_size bytes.
    explicit http_resp(std::string_view text);

    int status_class() const { return status_class_; }    // code / 100
    int status_detail() const { return status_detail_; }  // code % 100
    const std::string& reason() const { return reason_; }
    int major() const { return major_; }
    int minor() const { return minor_; }
    // Names normalised ("Content-Length"); a later line replaced an earlier one.
    const std::map<std::string, std::string>& headers() const { return headers_; }
    // The value of the header `name` (normalised before the look-up), or empty.
    std::string header(std::string_view name) const;
    // The text after the empty line that ends the head.
    const std::string& rest() const { return rest_; }

private:
    // Reads "HTTP/<major>.<minor>".
    void get_ver(std::string_view word);
    // Reads the header lines of `lines`, each ended by "\r\n" (the last one may
    // lack it).
    void parse_header(std::string_view lines);

    int status_class_ = 0;
    int status_detail_ = 0;
    std::string reason_;
    int major_ = 0;
    int minor_ = 0;
    std::map<std::string, std::string> headers_;
    std::string rest_;
};

}  // namespace mirn
