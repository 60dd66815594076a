#pragma once
// The small state file beside a partial download ("NAME.part.state"): which
// file of which sender the partial "NAME.part" holds the beginning of. Its
// text is a first line "qorglint-file-transfer 1", then "name=", "size=" and
// "content=" lines.

#include <cstdint>
#include <optional>
#include <string>

namespace file_transfer {

struct partial_state {
    std::string name;        // the sender's relative name
    std::uint64_t size = 0;  // the whole file's size
    std::string content_id;  // the sender's content id

    bool operator==(const partial_state&) const = default;
};

// Larger state files are not ours.
inline constexpr std::size_t max_state_bytes = 8192;

std::string format_partial_state(const partial_state& state);
// Nothing when `text` is not a state file's text.
std::optional<partial_state> parse_partial_state(const std::string& text);

}  // namespace file_transfer
