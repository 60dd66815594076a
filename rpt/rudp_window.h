#pragma once
// The receive window of reliable UDP on the wire. It travels as the last
// range of a datagram's ACK list: a single number, window_mark plus the
// first sequence number the receiver cannot take now. No connection gets
// anywhere near window_mark, so an engine that does not know the window
// reads an acknowledgement of a number it never sent, and changes nothing.

#include <cstdint>
#include <optional>

#include "rpt/rudp_datagram.h"

namespace mirn {

inline constexpr std::int64_t window_mark = std::int64_t{1} << 62;

// The range that announces `edge` (a sequence number, not negative).
constexpr seq_range window_range(std::int64_t edge) {
    return {window_mark + edge, window_mark + edge};
}

// The edge that `r` announces; nothing for an ordinary range.
constexpr std::optional<std::int64_t> window_edge_of(const seq_range& r) {
    if (r.first < window_mark || r.first != r.last) return std::nullopt;
    return r.first - window_mark;
}

}  // namespace mirn
