/*
 * Tracks running downloads as a map from file name to bytes still expected. download and cancel
 * send commands to the server and update the map under the library lock; received parses each
 * server packet and dispatches it to on_data, on_error or on_complete, which update the map and
 * report to the sink. A sink call that throws on the receive path ends only that download, with a
 * cancel sent to the server if it was still running, while a malformed packet is rethrown. broken
 * empties the map and reports each download that was running.
 */
#include "rpt/downloader.h"

#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "core/packet.h"
#include "rpt/error_text.h"

namespace {

const mirn::log_category log_category{"SRDownloader"};

// The message `command` about `file_name`, as the server reads it.
mirn::packet command_message(const std::string& file_name, const char* command) {
    mirn::packet message;
    // The file name is pushed before the command.
    mirn::push(message, file_name);
    mirn::push(message, command);
    return message;
}

// One message from the server: the command, the file name it is about and
// the data ("pkt") or error text ("error"). Other commands carry nothing we read.
struct server_message {
    std::string command;
    std::string file_name;
    std::string value;
};

// Throws the packet error of a message that is not well formed.
server_message read_server_message(const std::string& message) {
    mirn::packet_reader reader(message);
    server_message parsed;
    parsed.command = reader.pop<std::string>();
    // Only pkt and error carry a value, complete carries only a name, and any other command reads
    // nothing further and is ignored by received.
    const bool has_value = parsed.command == "pkt" || parsed.command == "error";
    if (has_value || parsed.command == "complete") parsed.file_name = reader.pop<std::string>();
    if (has_value) parsed.value = reader.pop<std::string>();
    return parsed;
}

}  // namespace

SRDownloader::SRDownloader(mirn::object<rptTransport> transport,
                           mirn::object<SRDownloaderSink> sink)
    : transport_(std::move(transport)), sink_(std::move(sink)) {}

void SRDownloader::download(const std::string& file_name, std::uint64_t expected_size) {
    mirn::library_guard guard;
    // Cancelling first reports a running download of the same name as cancelled and always sends a
    // cancel, even when nothing was running.
    cancel(file_name);
    transport_->send(command_message(file_name, "download"));
    remaining_[file_name] = expected_size;
}

void SRDownloader::cancel(const std::string& file_name) {
    mirn::library_guard guard;
    // The sink hears cancelled only for a name that was running; the cancel to the server goes out
    // either way.
    if (remaining_.erase(file_name) != 0) sink_->cancelled(file_name);
    send_cancel(file_name);
}

std::size_t SRDownloader::running() const {
    mirn::library_guard guard;
    return remaining_.size();
}

void SRDownloader::received(const std::string& message) {
    mirn::library_guard guard;
    server_message parsed;
    try {
        parsed = read_server_message(message);
    } catch (const mirn::exception& e) {
        mirn::log(log_category, (mirn::format("malformed message of %1% bytes: %2%") %
                                 message.size() % e.full_text())
                                    .str());
        // The rethrow passes the packet error on to the caller of received.
        throw;
    }

    try {
        if (parsed.command == "pkt") {
            on_data(parsed.file_name, parsed.value);
        } else if (parsed.command == "error") {
            on_error(parsed.file_name, parsed.value);
        } else if (parsed.command == "complete") {
            on_complete(parsed.file_name);
        }
    } catch (...) {
        // A failing sink ends only the download it was told about.
        const std::string why = mirn::current_error_text();
        mirn::log(log_category,
                  (mirn::format("download of %1% ended: %2%") % parsed.file_name % why).str());
        // A name already erased gets no cancel: if sink complete throws after the erase in
        // on_complete, erase returns 0 here and nothing is sent.
        if (remaining_.erase(parsed.file_name) != 0) send_cancel_quietly(parsed.file_name);
    }
}

void SRDownloader::on_data(const std::string& file_name, const std::string& bytes) {
    const auto running = remaining_.find(file_name);
    if (running == remaining_.end()) {
        // Data for a name not running, such as one already cancelled, gets a cancel so the server
        // stops sending it.
        send_cancel_quietly(file_name);
        return;
    }
    // With 100 bytes left, a 150-byte piece ends the download; a piece of exactly 100 is accepted
    // and leaves 0 for complete.
    if (bytes.size() > running->second) {
        mirn::log(log_category,
                  (mirn::format("download of %1% sent %2% bytes with %3% left to expect") %
                   file_name % bytes.size() % running->second)
                      .str());
        remaining_.erase(running);
        send_cancel_quietly(file_name);
        // The entry is gone and the cancel sent before the sink hears the error, so a throwing
        // error call finds nothing to cancel in received.
        sink_->error(file_name, incorrect_size_text);
        return;
    }
    running->second -= bytes.size();
    sink_->data(file_name, bytes);
}

void SRDownloader::on_error(const std::string& file_name, const std::string& text) {
    // Errors for names not running are ignored.
    if (remaining_.count(file_name) != 0) fail(file_name, text);
}

void SRDownloader::on_complete(const std::string& file_name) {
    const auto running = remaining_.find(file_name);
    if (running == remaining_.end()) return;
    // Expecting 100 bytes and having received 60 leaves 40, so the download fails as 40 bytes
    // short.
    if (running->second != 0) {
        mirn::log(log_category,
                  (mirn::format("download of %1% completed %2% bytes short") % file_name %
                   running->second)
                      .str());
        fail(file_name, incorrect_size_text);
        return;
    }
    remaining_.erase(running);
    sink_->complete(file_name);
}

void SRDownloader::broken() {
    mirn::library_guard guard;
    std::map<std::string, std::uint64_t> ended;
    // Swapping first leaves the map empty during the sink calls, and each error call is isolated
    // so one failing report does not stop the others.
    ended.swap(remaining_);
    for (const auto& [file_name, left] : ended) {
        try {
            sink_->error(file_name, connection_broken_text);
        } catch (...) {
            mirn::log(log_category, (mirn::format("reporting the break of %1% failed: %2%") %
                                     file_name % mirn::current_error_text())
                                        .str());
        }
    }
}

void SRDownloader::fail(const std::string& file_name, const std::string& text) {
    // The entry is erased before the sink is told, so a throwing error call in received finds no
    // running download and sends no cancel.
    remaining_.erase(file_name);
    sink_->error(file_name, text);
}

void SRDownloader::send_cancel(const std::string& file_name) {
    transport_->send(command_message(file_name, "cancel"));
}

void SRDownloader::send_cancel_quietly(const std::string& file_name) {
    try {
        // A failed send is only logged here, so it never escapes to the caller.
        send_cancel(file_name);
    } catch (...) {
        mirn::log(log_category, (mirn::format("cancelling %1% failed: %2%") % file_name %
                                 mirn::current_error_text())
                                    .str());
    }
}
