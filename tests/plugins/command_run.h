#pragma once
// Running a program (qor-pack, openssl, xz) to its end, as a person runs it:
// no shell, standard input from /dev/null or a file, standard output and
// error collected.

#include <string>
#include <vector>

namespace plugin_test {

struct command_result {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;  // empty when it went to a file
    std::string err;
};

// Runs `arguments[0]` (looked up in PATH) with the arguments; `input` names
// the file for its standard input ("" for /dev/null), `output` the file its
// standard output replaces ("" to collect it). Throws std::runtime_error
// when it cannot be started.
command_result run_command(const std::vector<std::string>& arguments, const std::string& input = "",
                           const std::string& output = "");

}  // namespace plugin_test
