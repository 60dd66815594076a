// qor-pack: makes, checks and shows signed plugin packages (pack_command_line.h
// lists the commands). Exit status 0 done, 1 failed, 2 wrong command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/qor-pack/pack_command_line.h"
#include "tools/qor-pack/pack_commands.h"

int main(int argc, char** argv) {
    using namespace qor::pack;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    pack_request request;
    try {
        request = parse_pack_command_line(arguments);
    } catch (const usage_error& e) {
        std::cerr << "qor-pack: " << e.what() << " (qor-pack --help lists the commands)\n";
        return 2;
    }
    try {
        return run_pack_command(request, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "qor-pack: " << e.what() << "\n";
        return 1;
    }
}
