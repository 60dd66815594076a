/*
 * Receives at most one file at a time over the plugin's channel. An offer opens or resumes its
 * partial file and is answered with accept and the bytes already held; data messages are appended
 * strictly in order and fed to the running hash, with acks sent back as bytes are written; end
 * checks size and hash before the file is renamed into place. current_ holds that one transfer,
 * and messages with another id are dropped. handle and stop take lock_, and stop sets stopped_,
 * which makes handle ignore every message.
 */
#include "plugins/examples/file_transfer/transfer_receiver.h"

#include <utility>

#include "plugins/examples/file_transfer/download_folder.h"

namespace file_transfer {

transfer_receiver::transfer_receiver(const qorglint_examples::host_link& host,
                                     std::string download_base)
    : host_(host), download_base_(std::move(download_base)) {}

void transfer_receiver::handle(const transfer_message& message) {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    switch (message.kind) {
    case message_kind::offer: return offer(message);
    case message_kind::data: return data(message);
    case message_kind::end: return end(message);
    case message_kind::abort: return abort(message);
    // Accept, ack, result and refuse travel the other way and are ignored here.
    default: return;
    }
}

void transfer_receiver::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    if (current_) {
        host_.log("receiving " + current_->name + " stopped at " +
                  std::to_string(current_->file.size()) + " of " + std::to_string(current_->size) +
                  " bytes; the partial file is kept");
    }
    // Resetting drops the transfer without discard, so both files stay for a later offer of the
    // same file to resume.
    current_.reset();
}

transfer_receiver::incoming* transfer_receiver::current(std::uint64_t id) {
    return current_ && current_->id == id ? current_.get() : nullptr;
}

void transfer_receiver::refuse(std::uint64_t id, const std::string& name, const std::string& reason) {
    host_.send(refuse_message(id, reason));
    host_.log("refused " + name + ": " + reason);
    host_.notice("Receiving " + name + " failed: " + reason);
    // Only the transfer with this id is dropped; when an offer fails, current_ is already empty.
    if (current(id)) current_.reset();
}

void transfer_receiver::offer(const transfer_message& message) {
    // The old transfer is dropped without a refuse message to its sender.
    if (current_) {
        host_.log("receiving " + current_->name + " interrupted by a new offer; the partial file is kept");
        current_.reset();
    }
    std::string error;
    std::optional<download_folder> folder = download_folder::open(download_base_, error);
    std::optional<file_place> place;
    // Each step runs only when the one before succeeded, so error holds the first failure's text.
    if (folder) place = folder->place(message.name, error);
    std::optional<partial_file> file;
    if (place) {
        file = partial_file::open(std::move(*place),
                                  {message.name, message.size, message.content_id}, error);
    }
    if (!file) return refuse(message.id, message.name, error);
    // progress is a placeholder and acked zero until the bytes held are known below.
    auto next = std::unique_ptr<incoming>(new incoming{message.id, message.name, message.size,
                                                       std::move(*file), sha256(),
                                                       progress_steps(message.size), 0});
    const std::uint64_t held = next->file.size();
    // Bytes kept from an earlier run are hashed first, so the final hash covers the whole file and
    // not just this run's bytes.
    if (held > 0 && !next->file.hash_held(next->hash, error)) {
        return refuse(message.id, message.name, error);
    }
    next->progress = progress_steps(message.size, held);
    next->acked = held;
    // current_ is set only after every check passed; a refused offer leaves no transfer behind.
    current_ = std::move(next);
    host_.send(accept_message(message.id, held));
    const std::string size = std::to_string(message.size) + " bytes";
    if (current_->file.resumed()) {
        host_.log("resuming " + message.name + " at " + std::to_string(held) + " of " + size);
        host_.notice("Resuming " + message.name + " at " + std::to_string(held) + " of " + size);
    } else {
        host_.log("receiving " + message.name + " (" + size + ") into " + current_->file.shown());
        host_.notice("Receiving " + message.name + " (" + size + ")");
    }
}

void transfer_receiver::data(const transfer_message& message) {
    incoming* file = current(message.id);
    if (!file) return;  // what was in flight when the file was given up
    const std::uint64_t held = file->file.size();
    // The offset must equal the bytes held, so a gap or a repeat is refused; e.g. with size 100
    // and 90 held, a 20-byte chunk at 90 is refused since it passes the end.
    if (message.offset != held || message.bytes.size() > file->size - held) {
        return refuse(message.id, file->name,
                      "data for offset " + std::to_string(message.offset) + " (" +
                          std::to_string(message.bytes.size()) + " bytes) while holding " +
                          std::to_string(held) + " of " + std::to_string(file->size));
    }
    std::string error;
    if (!file->file.append(message.bytes.data(), message.bytes.size(), error)) {
        return refuse(message.id, file->name, error);
    }
    // Hashed only after the append succeeded, so the hash follows exactly the bytes on disk.
    file->hash.update(message.bytes.data(), message.bytes.size());
    const std::uint64_t now = file->file.size();
    if (std::string step = file->progress.advance(now); !step.empty()) {
        host_.log("receiving " + file->name + ": " + step);
    }
    // An ack goes when at least ack_interval bytes were written since the last one, and always at
    // the last byte so the sender learns all is written.
    if (now - file->acked >= ack_interval || now == file->size) {
        file->acked = now;
        host_.send(ack_message(message.id, now));
    }
}

void transfer_receiver::end(const transfer_message& message) {
    incoming* file = current(message.id);
    if (!file) return;
    if (file->file.size() != file->size) {
        return refuse(message.id, file->name,
                      "the sender ended at " + std::to_string(file->file.size()) + " of " +
                          std::to_string(file->size) + " bytes");
    }
    const std::string hash = file->hash.finish_hex();
    // Copied because current_.reset below destroys the record holding it.
    const std::string name = file->name;
    if (hash != message.text) {
        // On a mismatch the partial pair is removed, so a later offer starts from zero instead of
        // resuming bad bytes.
        file->file.discard();
        const std::string reason = "the SHA-256 of the received bytes (" + hash +
                                   ") differs from the sender's (" + message.text +
                                   "); the partial file was discarded";
        current_.reset();
        host_.send(result_message(message.id, false, reason));
        host_.log("receiving " + name + " failed: " + reason);
        host_.notice("Receiving " + name + " failed: " + reason);
        return;
    }
    std::string error;
    const std::optional<std::string> path = file->file.complete(error);
    const std::uint64_t size = file->size;
    // The transfer is over whether or not the rename worked.
    current_.reset();
    if (!path) {
        host_.send(result_message(message.id, false, error));
        host_.log("receiving " + name + " failed: " + error);
        host_.notice("Receiving " + name + " failed: " + error);
        return;
    }
    host_.send(result_message(message.id, true, hash));
    const std::string line = "Received " + name + " (" + std::to_string(size) + " bytes) as " +
                             *path + ", SHA-256 " + hash;
    host_.log(line);
    host_.notice(line);
}

void transfer_receiver::abort(const transfer_message& message) {
    incoming* file = current(message.id);
    // Unlike a hash mismatch, an abort keeps the partial file and sends nothing back.
    if (!file) return;
    const std::string line = "Receiving " + file->name + " stopped: the sender gave it up (" +
                             message.text + "); the partial file is kept";
    host_.log(line);
    host_.notice(line);
    current_.reset();
}

}  // namespace file_transfer
