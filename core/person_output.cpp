#include "core/person_output.h"

#include <errno.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/log_text.h"

namespace mirn {

void tell_person(std::string_view text) {
    if (log_echo()) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The name the program was started under: "qordesk", "qorclient". The
    // text keeps its line breaks (as line feeds); any other control
    // character is escaped, so a text from outside cannot drive the terminal.
    std::string line = std::string(program_invocation_short_name) + ": ";
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        line += one_line(piece, max_line_bytes);
        line += '\n';
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace mirn
