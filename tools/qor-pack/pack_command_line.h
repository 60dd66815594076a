#pragma once
// The command line of qor-pack:
//   qor-pack keygen DIR
//   qor-pack build --key PRIVATE.pem --name NAME --version VERSION --out FILE
//                  [--set KEY=VALUE]... LIBRARY [FILE...]
//   qor-pack verify --key PUBLIC.pem FILE
//   qor-pack show FILE
//   qor-pack --help

#include <stdexcept>
#include <string>
#include <vector>

#include "core/string_map_packet.h"

namespace qor::pack {

enum class command { help, keygen, build, verify, show };

struct pack_request {
    command what = command::help;
    std::string key;      // --key
    std::string name;     // --name
    std::string version;  // --version
    std::string out;      // --out
    mirn::string_map extras;          // --set KEY=VALUE
    std::vector<std::string> files;   // DIR, FILE or LIBRARY [FILE...]
};

// A command line that does not fit; the text says why.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws usage_error.
pack_request parse_pack_command_line(const std::vector<std::string>& arguments);

// The text of --help.
std::string pack_usage();

}  // namespace qor::pack
