/*
 * Turns client download and cancel messages into chunk messages that take turns. take() starts or
 * cancels a download. next() reads one chunk from the front file and moves that file to the back,
 * so each running file gets a turn. A file whose read returns nothing is finished and kept for
 * take_sent(). A file whose read fails is dropped, with an error message in its place.
 */
#include "relay/download_sender.h"

#include "relay/package_file.h"

namespace relay {

// The kind is pushed last because a reader pops it first, just as take() pops the command before
// the name.
mirn::packet download_error(const std::string& name, const std::string& text) {
    mirn::packet message;
    mirn::push(message, text);
    mirn::push(message, name);
    mirn::push(message, std::string("error"));
    return message;
}

std::optional<mirn::packet> download_sender::take(std::string_view message) {
    mirn::packet_reader reader(message);
    const auto command = reader.pop<std::string>();
    const auto name = reader.pop<std::string>();
    if (command == "download") return start(name);
    if (command == "cancel") cancel(name);
    return std::nullopt;
}

std::optional<mirn::packet> download_sender::start(const std::string& name) {
    // Cancelling first means a repeated request for the same name restarts it from the start
    // rather than running two copies.
    cancel(name);
    if (!is_plain_name(name)) return download_error(name, bad_name_text);
    if (files_.size() >= max_running) return download_error(name, busy_text);
    const auto path = package_file(folder_, name);
    if (!path) return download_error(name, missing_text);
    running_file file{name, std::ifstream(*path, std::ios::binary), 0};
    if (!file.in) return download_error(name, missing_text);
    files_.push_back(std::move(file));
    return std::nullopt;
}

void download_sender::cancel(const std::string& name) {
    files_.remove_if([&](const running_file& file) { return file.name == name; });
}

std::optional<mirn::packet> download_sender::next() {
    if (files_.empty()) return std::nullopt;
    running_file file = std::move(files_.front());
    files_.pop_front();
    if (buffer_.empty()) buffer_.resize(chunk_size);
    // A short chunk does not end the file; only a read of zero bytes does. A 128 KiB file takes
    // two "pkt" messages, then a third call for "complete".
    file.in.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const std::string_view chunk(buffer_.data(), static_cast<std::size_t>(file.in.gcount()));
    // The file was already taken off the list, so a failed read drops it for good.
    if (file.in.bad()) return download_error(file.name, read_error_text);
    mirn::packet message;
    if (!chunk.empty()) {
        mirn::push(message, chunk);
        mirn::push(message, file.name);
        file.bytes += chunk.size();
        mirn::push(message, std::string("pkt"));
        files_.push_back(std::move(file));  // the rest later, in turn
        return message;
    }
    mirn::push(message, file.name);
    mirn::push(message, std::string("complete"));
    sent_ = sent_file{file.name, file.bytes};
    return message;
}

}  // namespace relay
