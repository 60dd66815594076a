/*
 * Serves one operator connection. start posts the first read onto the socket's strand; each line
 * read is parsed and executed, and its answer is written before the next read is queued, so reads
 * and writes never overlap. Every handler captures shared_from_this(), so the object, and with it
 * the socket, lives only while an operation is queued. Commands act through the shared
 * relay_context: its session table to find sessions and their streams, and its directory to retire
 * them.
 */
#include "relay/admin_connection.h"

#include <stdexcept>

#include "core/format.h"
#include "core/log.h"
#include "core/log_text.h"
#include "core/packet.h"
#include "core/string_map_packet.h"

namespace relay {
namespace {

void log_line(const std::string& text) { mirn::log({"relay"}, text); }

}  // namespace

admin_connection::admin_connection(relay_context& context, asio::ip::tcp::socket socket)
    : context_(context), socket_(std::move(socket)) {}

void admin_connection::start() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->read_line(); });
}

void admin_connection::read_line() {
    asio::async_read_until(socket_, input_, '\n',
                           [self = shared_from_this()](const asio::error_code& error,
                                                       std::size_t size) {
                               self->line_read(error, size);
                           });
}

void admin_connection::line_read(const asio::error_code& error, std::size_t size) {
    // input_ is capped at max_line bytes, so a longer line makes async_read_until fail with
    // not_found. That line is answered with an error and the connection is shut down instead of
    // read on.
    if (error == asio::error::not_found) {
        answer("error the line is longer than " + std::to_string(max_line) + " bytes", true);
        return;
    }
    if (error) return;  // the operator went away; the socket closes with this object
    // `size` counts through the '\n', so the line is copied without it. Bytes read past the
    // newline stay in input_ for the next read.
    std::string line(asio::buffers_begin(input_.data()),
                     asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(size) - 1);
    input_.consume(size);
    answer(execute(line), false);
}

std::string admin_connection::execute(const std::string& line) {
    admin_command command;
    try {
        command = parse_admin_command(line);
    } catch (const std::invalid_argument& e) {
        return std::string("error ") + e.what();
    }
    // A session named by its id must still be that session, not a later one
    // that was given the same number.
    if (!command.session_id.empty() && !context_.sessions.find_by_id(command.session_id)) {
        return "error no session " + command.session_id;
    }
    return command.verb == admin_verb::end ? end_session(command) : call_side(command);
}

std::string admin_connection::call_side(const admin_command& command) {
    const auto end = context_.sessions.stream_of(command.session_number, command.to);
    if (!end) {
        return (mirn::format("error session %1% has no %2% connected") % command.session_number %
                side_name(command.to)).str();
    }
    std::string text = command.text;
    if (command.verb == admin_verb::session_message) {
        mirn::packet message;
        // A session message is sent as a packet holding the string map of the pairs, and these
        // packet bytes become the call's text.
        mirn::push(message, mirn::string_map(command.pairs.begin(), command.pairs.end()));
        text = message;
    }
    if (!end->call_peer(text)) return "error too many calls wait for the program's answer";
    log_line((mirn::format("admin: session %1%: %2% called with \"%3%\"") %
              command.session_number % side_name(command.to) % mirn::loggable(text)).str());
    return "ok";
}

std::string admin_connection::end_session(const admin_command& command) {
    const int number = command.session_number;
    const auto s = context_.sessions.find_by_number(number);
    if (!s) return (mirn::format("error no session %1%") % number).str();
    // The programs end a session on a session message whose "disconnect" is 0.
    mirn::packet notice;
    mirn::push(notice, mirn::string_map{{"disconnect", "0"}});
    // The notice goes to whichever sides are connected; a missing side is skipped. The session is
    // retired even when neither side is connected.
    for (const side which : {side::desk, side::client}) {
        if (const auto end = context_.sessions.stream_of(number, which)) end->call_peer(notice);
    }
    context_.directory->retire(s);
    log_line((mirn::format("session %1%: ended by the operator") % s->id).str());
    return "ok";
}

void admin_connection::answer(std::string text, bool then_close) {
    // output_ holds the text until the write completes, because asio::buffer refers to the string
    // without copying it.
    output_ = std::move(text) + "\n";
    asio::async_write(socket_, asio::buffer(output_),
                      [self = shared_from_this(), then_close](const asio::error_code& error,
                                                              std::size_t) {
                          // On a write error no read is queued, so nothing keeps the object alive
                          // once this handler returns.
                          if (error) return;
                          if (then_close) {
                              asio::error_code ignored;
                              self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                              return;
                          }
                          self->read_line();
                      });
}

}  // namespace relay
