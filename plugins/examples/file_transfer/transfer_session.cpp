/*
 * Passes each message from the twin to the half it concerns. Offers, data, ends and aborts go to
 * the receiver; accepts, acks, results and refusals go to the sender. A message that cannot be
 * parsed is logged and dropped. download_base picks the folder the receiver writes below.
 */
#include "plugins/examples/file_transfer/transfer_session.h"

#include "plugins/examples/common/user_folders.h"

namespace file_transfer {

void transfer_session::receive(const char* data, std::size_t length) {
    const std::optional<transfer_message> message = parse_message(data, length);
    // Only the length is logged, not the bytes, for a message parse_message rejects.
    if (!message) {
        host_.log("ignored a malformed message of " + std::to_string(length) +
                  " bytes from the other side");
        return;
    }
    // Every message_kind named here has an owner; a kind not listed falls out of the switch and is
    // ignored.
    switch (message->kind) {
    case message_kind::offer:
    case message_kind::data:
    case message_kind::end:
    case message_kind::abort: return receiver_.handle(*message);
    case message_kind::accept:
    case message_kind::ack:
    case message_kind::result:
    case message_kind::refuse: return sender_.handle(*message);
    }
}

std::string download_base(const qorglint_examples::host_link& host) {
    const std::string configured = host.config("DownloadFolder");
    // A configured folder is used as given, even when it does not exist yet.
    if (!configured.empty()) return configured;
    return qorglint_examples::xdg_folder("XDG_DOWNLOAD_DIR", "Downloads");
}

}  // namespace file_transfer
