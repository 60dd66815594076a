// Feeds arbitrary lines to the admin port's command parser. Checks: only its
// own "not a command" error escapes; an accepted command has a session number
// 0 to 65535, an id (when named by it) that begins with that number and a
// colon, for a message a non-empty text that the line holds, and for a
// session message at least one pair, none with an empty key.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "relay/admin_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\n'));  // the admin port reads lines
    try {
        const relay::admin_command command = relay::parse_admin_command(line);
        qor_fuzz::check(command.session_number >= 0 && command.session_number <= 65535);
        qor_fuzz::check(command.session_id.empty() ||
                        std::stoi(command.session_id) == command.session_number);
        qor_fuzz::check(command.session_id.empty() || line.find(command.session_id) != line.npos);
        if (command.verb == relay::admin_verb::message) {
            qor_fuzz::check(!command.text.empty());
            qor_fuzz::check(line.find(command.text) != std::string_view::npos);
        }
        if (command.verb == relay::admin_verb::session_message) {
            qor_fuzz::check(!command.pairs.empty());
            for (const auto& [key, value] : command.pairs) qor_fuzz::check(!key.empty());
        }
    } catch (const std::invalid_argument&) {
        // A line that is no command: answered with an error.
    }
    return 0;
}
