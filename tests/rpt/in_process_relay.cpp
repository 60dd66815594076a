/*
 * Implements the relay-side test handlers and recorders. session_handler buffers incoming bytes
 * and cuts off each head that ends in a blank line. It records and answers each head until one
 * handshake is accepted, and after that it echoes everything. download_server decodes each packet
 * into a command and a file name and replies with a fixed script of packets. Handlers that touch
 * the transport take the library guard, while the recorded lists are copied out under their own
 * mutex for the test thread.
 */
#include "tests/rpt/in_process_relay.h"

#include <chrono>
#include <thread>
#include <utility>

#include "core/library_lock.h"
#include "rpt/form_encoding.h"
#include "rpt/session_request.h"

namespace relay_test {
namespace {

constexpr std::string_view head_end = "\r\n\r\n";

}  // namespace

void rpc_answerer::handle(std::string& result, const std::string& request) {
    // Sleeps 1.5 s before answering a request of exactly "slow", which holds up only that call's
    // answer.
    if (request == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    result = name_ + ":" + request;
}

// Only stray answers to call number 0 are counted; any other call number is ignored.
void rpc_answerer::unexpected_answer(int call_number) {
    if (call_number == 0) ++keep_alives_;
}

// Both lines are built once, with their CRLF, so that answer can find them whole inside a head.
// The key is matched through its digest, never as given.
session_handler::session_handler(std::string session_id, std::string key)
    : id_line_("ID: " + mirn::form_encode(session_id) + "\r\n"),
      key_line_("Key: " + mirn::form_encode(mirn::session_key_digest(key)) + "\r\n") {}

void session_handler::attach(mirn::object<rptTransport> transport) {
    mirn::library_guard guard;
    transport_ = std::move(transport);
}

void session_handler::received(const std::string& data) {
    mirn::library_guard guard;
    // Once a handshake has been accepted, every later chunk is sent straight back without
    // buffering.
    if (piped_) {
        transport_->send(data);
        return;
    }
    input_ += data;
    std::size_t end = input_.find(head_end);
    // Several heads may arrive in one chunk, and each is answered in turn. The loop stops as soon
    // as one is accepted, so the bytes after it are not taken for another head.
    while (!piped_ && end != std::string::npos) {
        // The kept request includes its blank line, so "\r\nPort: 2\r\n" and the ID and Key lines
        // can be matched anywhere inside it.
        const std::string request = input_.substr(0, end + head_end.size());
        input_.erase(0, request.size());
        {
            // Only the record list is guarded by record_lock_, for requests() on the test thread;
            // input_ and transport_ rely on the library guard.
            std::lock_guard record(record_lock_);
            requests_.push_back(request);
        }
        transport_->send(answer(request));
        end = input_.find(head_end);
    }
    // Bytes that followed the accepted head in the same chunk are echoed too, and exchange leaves
    // input_ empty.
    if (piped_ && !input_.empty()) transport_->send(std::exchange(input_, std::string()));
}

std::string session_handler::answer(const std::string& request) {
    // The redirect check comes first, so a request naming Port 2 is redirected even if it also
    // carries the right ID and key. piped_ stays false in that case, so the next head is read.
    if (request.find("\r\nPort: 2\r\n") != std::string::npos) {
        return std::string("HTTP/1.0 302 Found\r\nLocation: ") + redirect_target + "\r\n\r\n";
    }
    if (request.find(id_line_) != std::string::npos &&
        request.find(key_line_) != std::string::npos) {
        // Setting piped_ here ends the loop in received once this answer has been sent.
        piped_ = true;
        return std::string("HTTP/1.0 200 OK\r\n\r\n") + welcome;
    }
    return "HTTP/1.0 404 Not Found\r\n\r\n";
}

std::vector<std::string> session_handler::requests() const {
    std::lock_guard record(record_lock_);
    return requests_;
}

void download_server::attach(mirn::object<rptTransport> transport) {
    mirn::library_guard guard;
    transport_ = std::move(transport);
}

void download_server::received(const std::string& message) {
    mirn::library_guard guard;
    // The packet is read as a command and then a file name. Every message is recorded, even those
    // that are not downloads.
    mirn::packet packet = message;
    const auto command = mirn::pop<std::string>(packet);
    const auto name = mirn::pop<std::string>(packet);
    {
        std::lock_guard record(record_lock_);
        requests_.push_back(command + " " + name);
    }
    if (command != "download") return;
    if (name == "good") {
        send({"hello ", name, "pkt"});
        send({"world", name, "pkt"});
        send({name, "complete"});
    } else if (name == "big") {
        send({"abcdef", name, "pkt"});
        send({name, "complete"});
    } else if (name == "slow" || name == "stalled") {
        send({"part", name, "pkt"});
    } else {
        send({"no such file", name, "error"});
    }
}

// Pushes the values into one packet in the order given and sends it as one transport message.
// Callers list the data, then the name, then the kind: pkt, complete or error.
void download_server::send(const std::vector<std::string>& values) {
    mirn::packet message;
    for (const auto& value : values) mirn::push(message, value);
    transport_->send(message);
}

std::vector<std::string> download_server::requests() const {
    std::lock_guard record(record_lock_);
    return requests_;
}

void download_recorder::data(const std::string& file_name, const std::string& bytes) {
    record("data " + file_name + ":" + bytes);
}

void download_recorder::error(const std::string& file_name, const std::string& text) {
    record("error " + file_name + ":" + text);
}

void download_recorder::cancelled(const std::string& file_name) {
    record("cancelled " + file_name);
}

void download_recorder::complete(const std::string& file_name) {
    record("complete " + file_name);
}

// Every sink callback goes through here, so all events land in one list, in arrival order, under
// lock_.
void download_recorder::record(std::string event) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
}

std::vector<std::string> download_recorder::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

void message_recorder::message(mirn::object<rptMsg>, const std::string& name,
                               mirn::packet& payload) {
    // Pops one string from the payload before taking the lock, so the recorded entry is the name
    // joined to that string.
    const auto first = mirn::pop<std::string>(payload);
    std::lock_guard guard(lock_);
    messages_.push_back(name + ":" + first);
}

std::vector<std::string> message_recorder::messages() const {
    std::lock_guard guard(lock_);
    return messages_;
}

}  // namespace relay_test
