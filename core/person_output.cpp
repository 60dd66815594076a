#include "core/person_output.h"

#include <errno.h>

#include <cstdio>
#include <string>

#include "core/log.h"

namespace mirn {

void tell_person(std::string_view text) {
    if (log_echo()) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The name the program was started under: "qordesk", "qorclient".
    const std::string line = std::string(program_invocation_short_name) + ": " +
                             std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace mirn
