// Fuzzes what the file-transfer plugin reads from the other side and from
// its download folder: the input is one message of its channel, and also
// the text of a partial download's state file. A message that parses is
// encoded again and must parse to the same values; an offered name that is
// accepted has no component that leaves the folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "plugins/examples/file_transfer/partial_state.h"
#include "plugins/examples/file_transfer/relative_name.h"
#include "plugins/examples/file_transfer/transfer_message.h"

namespace {

using namespace file_transfer;

std::string encode(const transfer_message& m) {
    switch (m.kind) {
    case message_kind::offer: return offer_message(m.id, m.name, m.size, m.content_id);
    case message_kind::data: return data_message(m.id, m.offset, std::string(m.bytes));
    case message_kind::end: return end_message(m.id, m.text);
    case message_kind::abort: return abort_message(m.id, m.text);
    case message_kind::accept: return accept_message(m.id, m.offset);
    case message_kind::ack: return ack_message(m.id, m.offset);
    case message_kind::result: return result_message(m.id, m.ok, m.text);
    case message_kind::refuse: return refuse_message(m.id, m.text);
    }
    return {};
}

void check_name(const std::string& name) {
    std::string error;
    const auto parts = split_relative_name(name, error);
    qor_fuzz::check(parts.has_value() == error.empty());
    if (!parts) return;
    for (const std::string& part : *parts) {
        qor_fuzz::check(!part.empty() && part != "." && part != ".." &&
                        part.find('/') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (const auto message = parse_message(bytes, size)) {
        const std::string again = encode(*message);
        const auto reparsed = parse_message(again.data(), again.size());
        qor_fuzz::check(reparsed.has_value());
        qor_fuzz::check(reparsed->kind == message->kind && reparsed->id == message->id &&
                        reparsed->offset == message->offset && reparsed->size == message->size &&
                        reparsed->ok == message->ok && reparsed->name == message->name &&
                        reparsed->content_id == message->content_id &&
                        reparsed->text == message->text && reparsed->bytes == message->bytes);
        if (message->kind == message_kind::offer) check_name(message->name);
    }
    const std::string text(bytes, size);
    check_name(text);
    if (const auto state = parse_partial_state(text)) {
        qor_fuzz::check(parse_partial_state(format_partial_state(*state)) == state);
    }
    return 0;
}
