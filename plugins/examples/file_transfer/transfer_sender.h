#pragma once
// The sending half of the file-transfer plugin. "send PATH" queues PATH; a
// thread of the sender's own lists its files and offers them one at a time, starts at
// the offset the receiver answers, reads and hashes the file in chunks and
// keeps at most `window_bytes` unacknowledged, so that neither the channel's
// queue nor the receiver's grows without limit (host_send does not wait).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/file_transfer/outgoing_files.h"
#include "plugins/examples/file_transfer/transfer_message.h"

namespace file_transfer {

class sha256;

class transfer_sender {
public:
    // Chunks as large as the receiver's acknowledgement interval would stall
    // the pipe; 256 KiB keeps several in flight per interval.
    static constexpr std::size_t chunk_bytes = 256u << 10;
    // Bytes sent and not yet acknowledged: far below the host's dispatcher
    // queue (32 MiB), enough to keep a fast link busy.
    static constexpr std::uint64_t window_bytes = 8u << 20;

    explicit transfer_sender(const qorglint_examples::host_link& host);
    // stop().
    ~transfer_sender();
    transfer_sender(const transfer_sender&) = delete;
    transfer_sender& operator=(const transfer_sender&) = delete;

    // Queues `path` (any thread).
    void send_path(const std::string& path);
    // "accept", "ack", "result" and "refuse" of the receiver.
    void handle(const transfer_message& message);
    // Ends the thread (a file being sent stops where it is; the receiver
    // keeps its partial file) and forgets the queue.
    void stop();

private:
    // What the receiver said about the file being sent.
    struct answers {
        std::uint64_t id = 0;
        std::optional<std::uint64_t> accepted;  // the offset to start at
        std::uint64_t acked = 0;
        std::optional<bool> result_ok;
        std::string text;  // the result's text or the refusal's reason
        bool refused = false;
    };

    void run();
    void send_path_now(const std::string& path);
    void send_one(const outgoing_file& file);
    // Sends bytes [offset, size) of `fd`, hashing them; "" or why it failed.
    std::string stream(int fd, const std::string& name, std::uint64_t offset, std::uint64_t size,
                       sha256& hash);
    // Waits until `ready` holds, the receiver refused or stop; true for ready.
    template <class Ready>
    bool wait_for(std::unique_lock<std::mutex>& guard, Ready ready);

    const qorglint_examples::host_link& host_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;    // paths; guarded by lock_
    answers answers_;                  // guarded by lock_
    std::uint64_t next_id_ = 1;        // guarded by lock_
    bool stopping_ = false;            // guarded by lock_
    std::thread thread_;
};

}  // namespace file_transfer
