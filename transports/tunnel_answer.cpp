/*
 * Feeds received bytes to the HTTP head parser until the head is complete, then reads its
 * Content-Length and rejects any Transfer-Encoding. Once the head is complete, each push only
 * appends to the body.
 */
#include "transports/tunnel_answer.h"

#include <charconv>

#include "core/exception.h"
#include "core/location_error.h"

namespace mirn {
namespace {

constexpr const char* function = "mirn::tunnel_answer::push";

}  // namespace

bool tunnel_answer::push(std::string_view bytes) {
    if (complete_) {
        body_.append(bytes);
        return true;
    }
    try {
        // The parser puts bytes that follow the head into body_, so the push that completes the
        // head can already carry body bytes.
        complete_ = head_.push(bytes, body_);
    } catch (const xstd::exception& e) {
        MIRN_THROW_LOCATION_BECAUSE(function, "the answer's head is malformed: " + e.message);
    }
    if (!complete_) return false;
    const std::string length = head_.get("Content-Length");
    if (!length.empty()) {
        std::uint64_t size = 0;
        // The whole value must be digits: "12" gives 12, while "12 " or "-1" throw, with at most
        // 40 characters of the value quoted.
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), size);
        if (error != std::errc() || end != length.data() + length.size()) {
            MIRN_THROW_LOCATION_BECAUSE(function, "the answer's Content-Length \"" +
                                                      length.substr(0, 40) + "\" is not a number");
        }
        body_size_ = size;
    }
    // Checked once, when the head completes; body_size_ may already be set when this throws.
    if (!head_.get("Transfer-Encoding").empty()) {
        MIRN_THROW_LOCATION_BECAUSE(function, "the answer has a Transfer-Encoding, which the "
                                              "tunnel cannot read");
    }
    return true;
}

}  // namespace mirn
