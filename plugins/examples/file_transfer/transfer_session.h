#pragma once
// One session of the file-transfer plugin: from `connected` (with a channel)
// to `stop`. Either side sends and receives; the twin's messages go to the
// half they are meant for.

#include <string>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/file_transfer/transfer_receiver.h"
#include "plugins/examples/file_transfer/transfer_sender.h"

namespace file_transfer {

class transfer_session {
public:
    transfer_session(const qorglint_examples::host_link& host, std::string download_base)
        : host_(host), sender_(host), receiver_(host, std::move(download_base)) {}

    // "send PATH" of the person (GUI thread).
    void send_path(const std::string& path) { sender_.send_path(path); }
    // The twin's bytes (the dispatcher thread).
    void receive(const char* data, std::size_t length);
    // Ends the sender's thread and closes the file being received; nothing
    // of this session writes afterwards.
    void stop() {
        sender_.stop();
        receiver_.stop();
    }

private:
    const qorglint_examples::host_link& host_;
    transfer_sender sender_;
    transfer_receiver receiver_;
};

// The download folder's base: "DownloadFolder" of the configuration when
// set, else $XDG_DOWNLOAD_DIR, else ~/Downloads.
std::string download_base(const qorglint_examples::host_link& host);

}  // namespace file_transfer
