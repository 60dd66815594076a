/*
 * Sends files to the other side from one worker thread, one file at a time: send_path queues
 * paths, run takes each in turn, and send_one offers each file, waits for the receiver's start
 * offset, streams the rest and waits for its verdict. Every reply from the receiver reaches handle
 * on another thread, which records it in answers_ under lock_ and wakes changed_. The worker
 * sleeps on that same condition variable through wait_for. A refusal or stop ends any wait at
 * once. answers_ is reset for each new transfer id, so replies carrying an older id are ignored.
 */
#include "plugins/examples/file_transfer/transfer_sender.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plugins/examples/common/unique_fd.h"
#include "plugins/examples/common/user_folders.h"
#include "plugins/examples/file_transfer/progress_steps.h"
#include "plugins/examples/file_transfer/sha256.h"

namespace file_transfer {

using qorglint_examples::error_text;
using qorglint_examples::unique_fd;

namespace {

// Reads up to `size` bytes at `offset`; the count read, or -1 (errno set).
ssize_t read_at(int fd, char* data, std::size_t size, std::uint64_t offset) {
    // pread does not move the file position, so the same descriptor can be read at any offset
    // without a seek; a read cut short by a signal (EINTR) is retried rather than reported.
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Hashes bytes [0, size) of `fd`; "" or why it failed.
std::string hash_beginning(int fd, std::uint64_t size, sha256& hash) {
    // One 1 MiB buffer is reused for the whole prefix, so memory use does not grow with the
    // offset.
    std::string buffer(1u << 20, '\0');
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        const ssize_t n = read_at(fd, buffer.data(), want, at);
        // A read of 0 bytes before `size` is reached means the file now ends before the offset the
        // receiver holds.
        if (n <= 0) return n < 0 ? "cannot read: " + error_text(errno) : "the file got shorter";
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace

// thread_ is the last member, so the mutex, queue and answers already exist when run starts on the
// new thread.
transfer_sender::transfer_sender(const qorglint_examples::host_link& host)
    : host_(host), thread_([this] { run(); }) {}

transfer_sender::~transfer_sender() { stop(); }

void transfer_sender::send_path(const std::string& path) {
    std::lock_guard guard(lock_);
    // After stop, new paths are dropped, so nothing is queued that no thread would take.
    if (stopping_) return;
    queue_.push_back(path);
    changed_.notify_all();
}

void transfer_sender::handle(const transfer_message& message) {
    std::lock_guard guard(lock_);
    // answers_.id is set in send_one before the offer goes out, so late replies about a file
    // already given up cannot change the current transfer's state.
    if (message.id != answers_.id) return;  // about a file given up before
    switch (message.kind) {
    case message_kind::accept: answers_.accepted = message.offset; break;
    // Taking the maximum means an ack that arrives after a later one cannot move the acknowledged
    // offset backwards.
    case message_kind::ack: answers_.acked = std::max(answers_.acked, message.offset); break;
    case message_kind::result:
        answers_.result_ok = message.ok;
        answers_.text = message.text;
        break;
    case message_kind::refuse:
        answers_.refused = true;
        answers_.text = message.text;
        break;
    // Other kinds change nothing, so no waiter is woken.
    default: return;
    }
    changed_.notify_all();
}

void transfer_sender::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        // Clearing the queue together with setting stopping_ means the paths still waiting are
        // dropped, not sent later.
        queue_.clear();
        changed_.notify_all();
    }
    // Joining is skipped when stop runs on the worker thread itself, because a thread cannot join
    // itself; the join waits for send_one to reach its next check of stopping_.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

template <class Ready>
bool transfer_sender::wait_for(std::unique_lock<std::mutex>& guard, Ready ready) {
    // The predicate is checked under `guard`, so a notify that comes before the wait starts is not
    // lost.
    changed_.wait(guard, [&] { return stopping_ || answers_.refused || ready(); });
    return !stopping_ && !answers_.refused;
}

void transfer_sender::run() {
    for (;;) {
        std::string path;
        {
            std::unique_lock guard(lock_);
            // When stop has been called, the thread returns even if paths are still queued.
            changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            path = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock is released before sending, so send_path and handle are not blocked for the
        // length of a transfer.
        send_path_now(path);
    }
}

void transfer_sender::send_path_now(const std::string& path) {
    std::string error;
    std::vector<std::string> skipped;
    const std::vector<outgoing_file> files = list_outgoing(path, error, skipped);
    // Skipped entries are logged one by one, but the person sees only one notice with their count.
    for (const std::string& left_out : skipped) {
        host_.log("not sending " + left_out + ": links and special files are skipped");
    }
    if (!skipped.empty()) {
        host_.notice("Not sending " + std::to_string(skipped.size()) +
                     " links or special files of " + path);
    }
    // An empty list is taken as failure, and `error` says why.
    if (files.empty()) {
        host_.log("nothing sent: " + error);
        host_.notice("Cannot send " + path + ": " + error);
        return;
    }
    for (const outgoing_file& file : files) {
        {
            std::lock_guard guard(lock_);
            // Stop is checked between files, so a directory's remaining files are not offered
            // after stop.
            if (stopping_) return;
        }
        send_one(file);
    }
}

void transfer_sender::send_one(const outgoing_file& file) {
    const auto fail = [&](const std::string& reason) {
        host_.log("sending " + file.name + " failed: " + reason);
        host_.notice("Sending " + file.name + " failed: " + reason);
    };
    unique_fd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail("cannot open " + file.path + ": " + error_text(errno));
    std::string error;
    std::uint64_t size = 0;
    // content_id also reports the size that is offered, so the size and the content id are taken
    // from the same open descriptor.
    const std::string content = content_id(fd.get(), size, error);
    if (content.empty()) return fail(file.path + ": " + error);

    std::unique_lock guard(lock_);
    const std::uint64_t id = next_id_++;
    // Resetting every answer before the offer goes out keeps an old accept, ack or result from
    // counting for the new id.
    answers_ = answers{};
    answers_.id = id;
    // The lock is not held across host_.send, so handle can record the reply while the offer is
    // still being sent.
    guard.unlock();
    host_.send(offer_message(id, file.name, size, content));
    host_.log("offering " + file.name + " (" + std::to_string(size) + " bytes) from " + file.path);

    guard.lock();
    const bool accepted = wait_for(guard, [this] { return answers_.accepted.has_value(); });
    // The offer's state is copied while the lock is held; once it is released, handle may change
    // answers_.
    const std::uint64_t offset = answers_.accepted.value_or(0);
    const std::string refusal = answers_.text;
    const bool stopped_early = stopping_;
    guard.unlock();
    if (!accepted) {
        // After stop nothing is reported; otherwise the wait can only have ended because the
        // receiver refused.
        if (!stopped_early) fail("the other side refused it: " + refusal);
        return;
    }
    sha256 hash;
    if (offset > size) error = "the other side holds more than the file's " + std::to_string(size) + " bytes";
    // When resuming, the bytes the receiver already has are hashed from the local file, so the
    // final hash covers the whole file. For example, offset 3 MiB hashes [0, 3 MiB) here, and
    // stream hashes the rest.
    if (error.empty() && offset > 0) error = hash_beginning(fd.get(), offset, hash);
    if (error.empty()) {
        host_.notice(offset > 0 ? "Sending " + file.name + " from byte " + std::to_string(offset) +
                                      " of " + std::to_string(size) + " (the other side has the rest)"
                                : "Sending " + file.name + " (" + std::to_string(size) + " bytes)");
        error = stream(fd.get(), file.name, offset, size, hash);
    }
    if (!error.empty()) {
        guard.lock();
        const bool stopped = stopping_;
        const bool refused = answers_.refused;
        const std::string reason = refused ? "the other side refused it: " + answers_.text : error;
        guard.unlock();
        if (stopped) return;
        // An abort is sent only when the receiver has not refused; a refusal already ended the
        // transfer on its side.
        if (!refused) host_.send(abort_message(id, error));
        return fail(reason);
    }
    const std::string sent_hash = hash.finish_hex();
    host_.send(end_message(id, sent_hash));

    guard.lock();
    // wait_for returns false on a refusal or stop, so `answered` is false unless a result arrived.
    const bool answered = wait_for(guard, [this] { return answers_.result_ok.has_value(); });
    const bool ok = answered && *answers_.result_ok;
    const std::string text = answers_.text;
    const bool stopped = stopping_;
    guard.unlock();
    if (stopped) return;
    if (!ok) return fail(answered ? "the other side reports: " + text : "the other side refused it: " + text);
    const std::string line = "Sent " + file.name + " (" + std::to_string(size) + " bytes), SHA-256 " + sent_hash;
    host_.log(line);
    host_.notice(line);
}

std::string transfer_sender::stream(int fd, const std::string& name, std::uint64_t offset,
                                    std::uint64_t size, sha256& hash) {
    progress_steps progress(size, offset);
    std::uint64_t id = 0;
    for (std::uint64_t at = offset; at < size;) {
        std::uint64_t acked = 0;
        {
            std::unique_lock guard(lock_);
            id = answers_.id;
            // The window counts from the larger of the last ack and the start offset, because a
            // resumed transfer begins with acked at 0. For example, with offset 20 MiB, acked 0
            // and at 28 MiB, the gap is 8 MiB = window_bytes, so the loop waits for an ack.
            if (!wait_for(guard, [&] { return at - std::max(answers_.acked, offset) < window_bytes; })) {
                return "stopped";
            }
            acked = answers_.acked;
        }
        // Progress follows acknowledged bytes, not bytes sent, so a logged step means the receiver
        // has the data.
        if (std::string step = progress.advance(acked); !step.empty()) {
            host_.log("sending " + name + ": " + step + " acknowledged");
        }
        std::string chunk;
        chunk.reserve(chunk_bytes + max_data_tail_bytes);
        chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, size - at)));
        const ssize_t n = read_at(fd, chunk.data(), chunk.size(), at);
        if (n < 0) return "cannot read: " + error_text(errno);
        // A read of 0 bytes before `size` means the file was shortened after its size was taken.
        if (n == 0) return "the file got shorter while it was sent";
        // A short read sends only the bytes that were read; the next round reads on from the new
        // `at`.
        chunk.resize(static_cast<std::size_t>(n));
        hash.update(chunk.data(), chunk.size());
        host_.send(data_message(id, at, std::move(chunk)));
        at += static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace file_transfer
