#pragma once
// The file-transfer plugin's messages on its channel. Each message is one
// packet of the plugin headers' encoding (one host_send): the message's
// name pops first, then its values in the order listed.
//
//   sender -> receiver
//     "offer"  id, name, size, content id   a file is on offer; `name` is
//                                           relative, '/'-separated
//     "data"   id, offset, bytes            the file's bytes at `offset`
//     "end"    id, SHA-256                  all bytes sent; the whole file's
//                                           hash (64 lowercase hex digits)
//     "abort"  id, reason                   the sender gives the file up
//   receiver -> sender
//     "accept" id, offset                   send from `offset` (what the
//                                           receiver already holds)
//     "ack"    id, offset                   bytes below `offset` are written
//     "result" id, ok, text                 after "end": the hash matched
//                                           (text = the hash) or not (text =
//                                           why); the transfer is over
//     "refuse" id, reason                   the receiver gives the file up
//
// Ids are the sender's; values outside the limits below make the whole
// message malformed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_transfer {

enum class message_kind { offer, data, end, abort, accept, ack, result, refuse };

// Limits of what a peer may send.
inline constexpr std::size_t max_name_bytes = 4096;
inline constexpr std::size_t max_content_id_bytes = 256;
inline constexpr std::size_t max_text_bytes = 1024;
inline constexpr std::size_t max_chunk_bytes = 1u << 20;
inline constexpr std::size_t sha256_hex_digits = 64;

struct transfer_message {
    message_kind kind = message_kind::offer;
    std::uint64_t id = 0;
    std::uint64_t offset = 0;  // data, accept, ack
    std::uint64_t size = 0;    // offer
    bool ok = false;           // result
    std::string name;          // offer
    std::string content_id;    // offer
    std::string text;          // end: the hash; abort, refuse: the reason; result
    std::string_view bytes;    // data: into the parsed buffer
};

// The message in `length` bytes, or nothing when they are not one.
std::optional<transfer_message> parse_message(const char* data, std::size_t length);

std::string offer_message(std::uint64_t id, const std::string& name, std::uint64_t size,
                          const std::string& content_id);
// The most bytes data_message appends to a chunk.
inline constexpr std::size_t max_data_tail_bytes = 40;
// Takes the chunk's bytes and appends the message's values to them (give it
// max_data_tail_bytes of spare capacity, and nothing is copied).
std::string data_message(std::uint64_t id, std::uint64_t offset, std::string chunk);
std::string end_message(std::uint64_t id, const std::string& sha256_hex);
std::string abort_message(std::uint64_t id, const std::string& reason);
std::string accept_message(std::uint64_t id, std::uint64_t offset);
std::string ack_message(std::uint64_t id, std::uint64_t offset);
std::string result_message(std::uint64_t id, bool ok, const std::string& text);
std::string refuse_message(std::uint64_t id, const std::string& reason);

}  // namespace file_transfer
