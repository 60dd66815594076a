#pragma once
// The receiving half of the file-transfer plugin: answers offers (with the
// offset of a partial file when there is one), writes the data below the
// download folder, hashes it on the way, acknowledges it so that the sender
// may go on, and checks the sender's SHA-256 at the end. Runs on the
// plugin's dispatcher thread, so disk writes never hold up the network.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/file_transfer/partial_file.h"
#include "plugins/examples/file_transfer/progress_steps.h"
#include "plugins/examples/file_transfer/sha256.h"
#include "plugins/examples/file_transfer/transfer_message.h"

namespace file_transfer {

class transfer_receiver {
public:
    // The receiver acknowledges after this many bytes: few messages back,
    // far below the sender's window.
    static constexpr std::uint64_t ack_interval = 1u << 20;

    // Files go below `download_base` + "/QOR Glint".
    transfer_receiver(const qorglint_examples::host_link& host, std::string download_base);

    // "offer", "data", "end" and "abort" of the sender.
    void handle(const transfer_message& message);
    // Closes the file being received; its partial file and state stay for a
    // later resume. Messages after this are ignored.
    void stop();

private:
    struct incoming {
        std::uint64_t id = 0;
        std::string name;
        std::uint64_t size = 0;
        partial_file file;
        sha256 hash;
        progress_steps progress;
        std::uint64_t acked = 0;
    };

    void offer(const transfer_message& message);
    void data(const transfer_message& message);
    void end(const transfer_message& message);
    void abort(const transfer_message& message);
    // Gives the current file up (its partial file stays), tells the sender
    // and the person.
    void refuse(std::uint64_t id, const std::string& name, const std::string& reason);
    // The current file when `id` is its transfer.
    incoming* current(std::uint64_t id);

    const qorglint_examples::host_link& host_;
    const std::string download_base_;
    std::mutex lock_;
    std::unique_ptr<incoming> current_;  // guarded by lock_
    bool stopped_ = false;               // guarded by lock_
};

}  // namespace file_transfer
