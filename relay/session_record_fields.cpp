/*
 * Turns a session_record into the flat field, value list for a hash write, and checks a field list
 * read back before it becomes a record. fields_of writes numbers in decimal and the key digest in
 * lower-case hexadecimal. record_from needs all seven fields, parses each within strict ranges,
 * and puts the first failure into `why`.
 */
#include "relay/session_record_fields.h"

#include <charconv>
#include <cstdint>

namespace relay {
namespace {

// A key digest is 16 raw bytes, so its stored field is 32 hex digits.
constexpr std::size_t digest_bytes = 16;
constexpr const char* hex_digits = "0123456789abcdef";

std::string to_hex(const std::string& bytes) {
    std::string text;
    for (const unsigned char byte : bytes) {
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 15];
    }
    return text;
}

// Gives nothing for an odd length or for any pair that is not two hex digits; "0aFf" gives the
// bytes 0x0a and 0xff, since from_chars accepts upper case as well.
std::optional<std::string> from_hex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// The whole text must be one decimal within [low, high]. Empty text, trailing characters, overflow
// or a value out of range give nothing, so "12x" and "70000" are refused for the range 0..65535,
// and "-1" parses but falls below low.
template <class Number>
std::optional<Number> decimal(const std::string& text, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// A linear search that returns the first pair with that key, so a repeated field keeps its first
// value; null when the key is absent.
const std::string* field(const record_fields& fields, const char* name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> fields_of(const session_record& record) {
    return {"number",  std::to_string(record.number),
            "second",  std::to_string(record.second),
            "digest",  to_hex(record.key_digest),
            "account", record.account,
            "holder",  record.holder,
            "created", std::to_string(record.created_ms),
            "client_joined", record.client_joined ? "1" : "0"};
}

std::optional<session_record> record_from(const std::string& id, const record_fields& fields,
                                          std::string& why) {
    // Presence is checked before any value, so a missing field is named before any range error is
    // reported.
    for (const char* name : {"number", "second", "digest", "account", "holder", "created",
                             "client_joined"}) {
        if (!field(fields, name)) {
            why = std::string("the field \"") + name + "\" is missing";
            return std::nullopt;
        }
    }
    const auto number = decimal<int>(*field(fields, "number"), 0, 65535);
    const auto second = decimal<int>(*field(fields, "second"), 1, 65535);
    if (!number || !second) {
        why = "the session number or its second number is out of range";
        return std::nullopt;
    }
    // The id must be the parsed numbers written back in decimal: numbers 7 and 12 need the id
    // "7:12", even when the stored field reads "0012".
    if (id != std::to_string(*number) + ":" + std::to_string(*second)) {
        why = "the id is not the record's numbers";
        return std::nullopt;
    }
    const auto digest = from_hex(*field(fields, "digest"));
    if (!digest || digest->size() != digest_bytes) {
        why = "the key digest is not 16 bytes in hexadecimal";
        return std::nullopt;
    }
    // created accepts any non-negative 64-bit value; client_joined accepts only the values 0 and
    // 1.
    const auto created = decimal<std::int64_t>(*field(fields, "created"), 0, INT64_MAX);
    const auto joined = decimal<int>(*field(fields, "client_joined"), 0, 1);
    if (!created || !joined) {
        why = "the creation time or the joined flag makes no sense";
        return std::nullopt;
    }
    session_record record;
    record.number = static_cast<std::uint16_t>(*number);
    record.second = static_cast<std::uint16_t>(*second);
    record.id = id;
    record.key_digest = *digest;
    record.account = *field(fields, "account");
    record.holder = *field(fields, "holder");
    record.created_ms = *created;
    record.client_joined = *joined == 1;
    return record;
}

}  // namespace relay
