/*
 * Encodes and decodes the plugin's messages with the host's packet builder and reader. Builders
 * take values in reverse of the order they are popped, so each builder pushes its message's values
 * last to first, and head adds the id and the kind's name last. parse_message pops the name and
 * id, then hands data messages to parse_data and every other kind to pop_values. It refuses
 * oversized input, an unknown name, a value out of limits or bytes left over.
 */
#include "plugins/examples/file_transfer/transfer_message.h"

#include <algorithm>
#include <utility>

#include "plugins/host/qorglint_packet.h"

namespace file_transfer {
namespace {

struct kind_name {
    message_kind kind;
    const char* name;
};
// One table serves both directions: kind_of looks up a name and name_of a kind.
constexpr kind_name kind_names[] = {
    {message_kind::offer, "offer"},   {message_kind::data, "data"},
    {message_kind::end, "end"},       {message_kind::abort, "abort"},
    {message_kind::accept, "accept"}, {message_kind::ack, "ack"},
    {message_kind::result, "result"}, {message_kind::refuse, "refuse"},
};

std::optional<message_kind> kind_of(const std::string& name) {
    for (const kind_name& entry : kind_names) {
        if (name == entry.name) return entry.kind;
    }
    return std::nullopt;
}

// The limit is checked after the pop, so an over-long text makes the whole message malformed
// rather than being cut.
bool pop_text(qorglint::packet_reader& reader, std::string& out, std::size_t limit) {
    return reader.pop_string(out) && out.size() <= limit;
}

bool is_sha256_hex(const std::string& text) {
    // Only lowercase digits pass, so an uppercase hash is malformed.
    return text.size() == sha256_hex_digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The values of `message` after its kind and id.
bool pop_values(qorglint::packet_reader& reader, transfer_message& message) {
    switch (message.kind) {
    case message_kind::offer:
        return pop_text(reader, message.name, max_name_bytes) && reader.pop_uint(message.size) &&
               pop_text(reader, message.content_id, max_content_id_bytes);
    case message_kind::data:
        return false;  // parse_data: its bytes are not copied
    case message_kind::end:
        // No limit is given to the pop; the length check of is_sha256_hex bounds the text.
        return reader.pop_string(message.text) && is_sha256_hex(message.text);
    case message_kind::accept:
    case message_kind::ack:
        return reader.pop_uint(message.offset);
    case message_kind::result:
        return reader.pop_bool(message.ok) && pop_text(reader, message.text, max_text_bytes);
    case message_kind::abort:
    case message_kind::refuse:
        return pop_text(reader, message.text, max_text_bytes);
    }
    return false;
}

std::string name_of(message_kind kind) {
    for (const kind_name& entry : kind_names) {
        if (entry.kind == kind) return entry.name;
    }
    return {};
}

// A "data" message after its kind and id: the offset, then the chunk, which
// must be all the bytes left before the encoded values.
bool parse_data(qorglint::packet_reader& reader, const char* data, std::size_t length,
                transfer_message& message) {
    std::uint64_t chunk = 0;
    // Checking the chunk against max_chunk_bytes first keeps chunk plus the tail's size far from
    // overflow.
    if (!reader.pop_uint(message.offset) || !reader.pop_uint(chunk) || chunk > max_chunk_bytes) {
        return false;
    }
    // What was read is the canonical encoding of these values; anything else
    // (high zero bytes) is refused rather than measured.
    qorglint::packet_builder tail;
    tail.push_uint(chunk);
    tail.push_uint(message.offset);
    tail.push_uint(message.id);
    tail.push_string("data");
    // Example: a 4096-byte chunk whose tail encodes to T bytes is a message only when length is
    // exactly 4096 + T; data_message writes the chunk first, so its bytes are the first ones of
    // the buffer.
    if (chunk + static_cast<std::size_t>(tail.size()) != length) return false;
    // The view points into the caller's buffer, which must outlive the message.
    message.bytes = std::string_view(data, static_cast<std::size_t>(chunk));
    return true;
}

// The values given in pop order: pushed in reverse, the kind and id last.
qorglint::packet_builder head(message_kind kind, std::uint64_t id, qorglint::packet_builder values) {
    // Pushed after the values, so the kind's name pops first and the id second.
    values.push_uint(id);
    values.push_string(name_of(kind));
    return values;
}

}  // namespace

std::optional<transfer_message> parse_message(const char* data, std::size_t length) {
    // Longer input is refused before decoding; the cap is the largest chunk plus the longest name
    // plus 64 bytes, which also keeps the length within the int the reader takes.
    if (length > max_chunk_bytes + max_name_bytes + 64) return std::nullopt;
    qorglint::packet_reader reader(data, static_cast<int>(length));
    std::string name;
    transfer_message message;
    if (!reader.pop_string(name)) return std::nullopt;
    const std::optional<message_kind> kind = kind_of(name);
    if (!kind) return std::nullopt;
    message.kind = *kind;
    if (!reader.pop_uint(message.id)) return std::nullopt;
    // A data message skips the leftover check below, since its chunk is exactly the bytes left.
    if (message.kind == message_kind::data) {
        if (!parse_data(reader, data, length, message)) return std::nullopt;
        return message;
    }
    if (!pop_values(reader, message) || !reader.empty()) return std::nullopt;
    return message;
}

std::string offer_message(std::uint64_t id, const std::string& name, std::uint64_t size,
                          const std::string& content_id) {
    qorglint::packet_builder values;
    // Pushed last to first so that name, size and content id pop in that order.
    values.push_string(content_id);
    values.push_uint(size);
    values.push_string(name);
    return head(message_kind::offer, id, std::move(values)).bytes();
}

std::string data_message(std::uint64_t id, std::uint64_t offset, std::string chunk) {
    // The chunk's bytes come first: the values are appended to them, so that
    // the chunk is not copied.
    qorglint::packet_builder values;
    // The chunk's size is pushed first so it pops last, just before the chunk bytes; parse_data
    // checks it against the total length.
    values.push_uint(chunk.size());
    values.push_uint(offset);
    chunk += head(message_kind::data, id, std::move(values)).bytes();
    return chunk;
}

std::string end_message(std::uint64_t id, const std::string& sha256_hex) {
    qorglint::packet_builder values;
    values.push_string(sha256_hex);
    return head(message_kind::end, id, std::move(values)).bytes();
}

std::string abort_message(std::uint64_t id, const std::string& reason) {
    qorglint::packet_builder values;
    // Cut to max_text_bytes so the peer's pop_text limit accepts it.
    values.push_string(reason.substr(0, max_text_bytes));
    return head(message_kind::abort, id, std::move(values)).bytes();
}

std::string accept_message(std::uint64_t id, std::uint64_t offset) {
    qorglint::packet_builder values;
    values.push_uint(offset);
    return head(message_kind::accept, id, std::move(values)).bytes();
}

std::string ack_message(std::uint64_t id, std::uint64_t offset) {
    qorglint::packet_builder values;
    values.push_uint(offset);
    return head(message_kind::ack, id, std::move(values)).bytes();
}

std::string result_message(std::uint64_t id, bool ok, const std::string& text) {
    qorglint::packet_builder values;
    values.push_string(text.substr(0, max_text_bytes));
    // ok is pushed after the text so it pops first, as pop_values reads a result.
    values.push_bool(ok);
    return head(message_kind::result, id, std::move(values)).bytes();
}

std::string refuse_message(std::uint64_t id, const std::string& reason) {
    qorglint::packet_builder values;
    values.push_string(reason.substr(0, max_text_bytes));
    return head(message_kind::refuse, id, std::move(values)).bytes();
}

}  // namespace file_transfer
