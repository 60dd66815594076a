#pragma once
// One operator's connection to the admin port: reads command lines (see
// admin_command.h) and answers each with "ok" or "error <reason>". A line
// longer than max_line is answered with an error and ends the connection.
// Runs on its own strand.

#include <asio.hpp>

#include <memory>
#include <string>

#include "relay/admin_command.h"
#include "relay/relay_context.h"

namespace relay {

class admin_connection : public std::enable_shared_from_this<admin_connection> {
public:
    static constexpr std::size_t max_line = 4096;

    // `socket`'s executor must be a strand.
    admin_connection(relay_context& context, asio::ip::tcp::socket socket);
    void start();

private:
    void read_line();
    void line_read(const asio::error_code& error, std::size_t size);
    // Answers one command line.
    std::string execute(const std::string& line);
    // Calls one side of the command's session with its text.
    std::string call_side(const admin_command& command);
    // Tells both sides that the server ends the command's session, then ends it.
    std::string end_session(const admin_command& command);
    void answer(std::string text, bool then_close);

    relay_context& context_;
    asio::ip::tcp::socket socket_;
    asio::streambuf input_{max_line};
    std::string output_;
};

}  // namespace relay
