#pragma once
// xstd::http: one HTTP/1.x request or response head. Received bytes are fed to
// an incremental parser (push); a built or parsed message serialises back to
// its head. Bodies are not kept: the bytes after the head are handed back to
// the caller. Chunked transfer coding is not handled.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace xstd {

class http {
public:
    // Header names in byte order; equal names keep the order they were added in.
    using header_map = std::multimap<std::string, std::string>;

    // Parser states.
    static constexpr std::int32_t state_start_line = 0;
    static constexpr std::int32_t state_header_lines = 1;
    static constexpr std::int32_t state_complete = -2;
    static constexpr std::int32_t state_failed = -1;

    // An empty request; a response parser calls set_request(false) before the
    // first push.
    http() = default;

    // A request with version "HTTP/<major>.<minor>".
    static http make_request(std::string method, std::string uri, int major, int minor);
    // A response with version "HTTP/<major>.<minor>"; an empty reason is
    // written as the standard phrase of the status.
    static http make_response(int status, std::string reason, int major, int minor);

    // Feeds received bytes. True once the head is complete: the bytes after it
    // have been appended to `body`, as is everything pushed later. False while
    // more bytes are needed. A malformed head, or one longer than
    // mirn::http_text::max_head_size, throws xstd::exception ("HTTP header
    // parse error", "/xstd/http/parse") and leaves the message failed; pushing
    // into a failed message throws the same.
    bool push(std::string_view bytes, std::string& body);

    // The head: start line, one line per header in map order with the name
    // capitalised after every "-", and the empty line.
    std::string serialize() const;

    // The value of the first header named `name` in any letter case; empty
    // when there is none.
    std::string get(const std::string& name) const;
    // Adds a header after any of the same name; never replaces one.
    void add(std::string name, std::string value);
    // Removes every header named `name`.
    void remove(const std::string& name);
    const header_map& headers() const { return headers_; }

    bool is_request() const { return is_request_; }
    void set_request(bool is_request) { is_request_ = is_request; }
    std::int32_t state() const { return state_; }
    const std::string& version() const { return version_; }
    const std::string& method() const { return method_; }
    const std::string& uri() const { return uri_; }
    std::int32_t status() const { return status_; }
    const std::string& reason() const { return reason_; }

private:
    // Handles one line without its line end; returns true when it ended the head.
    bool take_line(std::string_view line);
    void take_start_line(std::string_view line);
    void take_header_line(std::string_view line);
    [[noreturn]] void fail();

    std::int32_t state_ = state_start_line;
    std::string pending_;        // received bytes not yet taken as lines
    std::size_t scanned_ = 0;    // leading bytes of pending_ known to hold no line end
    std::size_t head_size_ = 0;  // bytes taken as lines so far
    bool is_request_ = true;
    std::string version_;
    std::string method_;
    std::string uri_;
    std::int32_t status_ = 0;
    std::string reason_;
    header_map headers_;
};

}  // namespace xstd
