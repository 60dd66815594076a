/*
 * Builds HTTP/1.x heads and parses them incrementally. push gathers bytes in pending_, cuts them
 * at each line end and hands every line to take_line, which moves state_ from start line to header
 * lines to complete. Any violation goes through fail, which leaves the message failed so later
 * pushes throw again. After completion push only appends bytes to the caller's body. serialize,
 * get, add and remove all work on the same header multimap, whether it was parsed or built.
 */
#include "rpt/http_message.h"

#include <algorithm>

#include "core/exception.h"
#include "core/text.h"
#include "rpt/http_reason_phrases.h"
#include "rpt/http_text.h"

namespace xstd {
namespace {

namespace text = mirn::http_text;

std::string version_text(int major, int minor) {
    return "HTTP/" + std::to_string(major) + "." + std::to_string(minor);
}

// The first letter and every letter after a "-" upper case, the rest unchanged.
std::string capitalise_name(std::string_view name) {
    // "x-forwarded-for" becomes "X-Forwarded-For"; "ETAG" stays "ETAG".
    std::string result(name);
    bool word_start = true;
    for (char& c : result) {
        if (word_start) c = text::ascii_upper(c);
        word_start = c == '-';
    }
    return result;
}

}  // namespace

http http::make_request(std::string method, std::string uri, int major, int minor) {
    http message;
    message.method_ = std::move(method);
    message.uri_ = std::move(uri);
    message.version_ = version_text(major, minor);
    return message;
}

http http::make_response(int status, std::string reason, int major, int minor) {
    http message;
    message.is_request_ = false;
    message.status_ = status;
    message.reason_ = std::move(reason);
    message.version_ = version_text(major, minor);
    return message;
}

bool http::push(std::string_view bytes, std::string& body) {
    if (state_ == state_failed) fail();
    if (state_ == state_complete) {
        body.append(bytes);
        return true;
    }
    pending_.append(bytes);
    std::size_t line_start = 0;
    bool complete = false;
    while (!complete) {
        // scanned_ skips bytes already known to hold no line end, so a head arriving a byte at a
        // time is not searched again from its start.
        const std::size_t line_end = pending_.find('\n', scanned_);
        if (line_end == std::string::npos) break;
        // Counts the line with its line end; the size check runs per line, before the line is
        // parsed.
        head_size_ += line_end + 1 - line_start;
        if (head_size_ > text::max_head_size) fail();
        std::string_view line(pending_.data() + line_start, line_end - line_start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        complete = take_line(line);
        line_start = scanned_ = line_end + 1;
    }
    if (complete) {
        // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nxyz", the empty third line completes the head and
        // "xyz" goes to body.
        body.append(pending_, line_start);
        pending_.clear();
        pending_.shrink_to_fit();
        scanned_ = 0;
        return true;
    }
    // pending_ keeps only the unfinished line, so each call starts line_start at 0.
    pending_.erase(0, line_start);
    scanned_ = pending_.size();
    // What is left is the start of an unfinished head line.
    if (head_size_ + pending_.size() > text::max_head_size) fail();
    return false;
}

bool http::take_line(std::string_view line) {
    if (state_ == state_start_line) {
        take_start_line(line);
        state_ = state_header_lines;
        return false;
    }
    if (line.empty()) {
        state_ = state_complete;
        return true;
    }
    take_header_line(line);
    return false;
}

void http::take_start_line(std::string_view line) {
    const auto words = xstd::split(text::blanks, line);
    if (is_request_) {
        if (words.size() != 3) fail();
        method_ = words[0];
        uri_ = words[1];
        version_ = words[2];
        return;
    }
    int status = 0;
    // A response needs a version and a numeric status; the reason may be empty, and its words are
    // joined with single spaces.
    if (words.size() < 2 || !text::parse_decimal(words[1], status)) fail();
    version_ = words[0];
    status_ = status;
    reason_ = xstd::join(std::vector<std::string>(words.begin() + 2, words.end()), " ");
}

void http::take_header_line(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) fail();
    // Names are capitalised on receipt, so a parsed "content-length" is stored as
    // "Content-Length".
    add(capitalise_name(line.substr(0, colon)),
        xstd::trim(text::blanks, line.substr(colon + 1)));
}

void http::fail() {
    state_ = state_failed;
    pending_.clear();
    pending_.shrink_to_fit();
    throw xstd::exception{"HTTP header parse error", "/xstd/http/parse", "xstd::http::push",
                          __FILE__, __LINE__};
}

std::string http::serialize() const {
    std::string head;
    if (is_request_) {
        head += method_ + " " + uri_ + " " + version_ + "\r\n";
    } else {
        head += version_ + " " + std::to_string(status_) + " ";
        // A status without a standard phrase, such as 599 with an empty reason, leaves the line as
        // "HTTP/1.1 599 ".
        head += reason_.empty() ? std::string(http_reason_phrase(status_)) : reason_;
        head += "\r\n";
    }
    for (const auto& [name, value] : headers_) {
        head += capitalise_name(name) + ": " + value + "\r\n";
    }
    head += "\r\n";
    return head;
}

std::string http::get(const std::string& name) const {
    // Header names are case-insensitive; a head holds only a few headers.
    const auto same_name = [&](const auto& header) {
        // A linear scan: the map is ordered by exact bytes, so a name in a different letter case
        // cannot be found by key.
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                          [](char a, char b) { return text::ascii_lower(a) == text::ascii_lower(b); });
    };
    const auto it = std::find_if(headers_.begin(), headers_.end(), same_name);
    return it != headers_.end() ? it->second : std::string();
}

void http::add(std::string name, std::string value) {
    // A multimap inserts after the entries with an equal key.
    headers_.emplace(std::move(name), std::move(value));
}

// erase matches the name byte for byte, unlike get.
void http::remove(const std::string& name) { headers_.erase(name); }

}  // namespace xstd
