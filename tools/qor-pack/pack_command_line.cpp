/*
 * Turns qor-pack's arguments into a pack_request. It looks up the first argument in a table of
 * command shapes, which gives each command's required options, allowed options and how many file
 * arguments it takes. It then walks the remaining arguments: plain arguments, a lone "-" and
 * anything after "--" become files, while each allowed option consumes the next argument as its
 * value. When the walk ends, it checks the required options and the file count. Every mismatch
 * throws usage_error with the reason.
 */
#include "tools/qor-pack/pack_command_line.h"

#include <cstdint>
#include <map>
#include <set>

namespace qor::pack {
namespace {

struct command_shape {
    command what;
    std::set<std::string> required;  // options that must be given
    std::set<std::string> allowed;   // all options it takes
    // Bounds on request.files.size(). build uses SIZE_MAX as its upper bound, so it accepts any
    // number of files from one up.
    std::size_t min_files;
    std::size_t max_files;
};

// The table is built on the first call and shared after that. keygen, verify and show take exactly
// one file, and only build accepts --set.
const std::map<std::string, command_shape>& shapes() {
    static const std::map<std::string, command_shape> known = {
        {"keygen", {command::keygen, {}, {}, 1, 1}},
        {"build",
         {command::build,
          {"--key", "--name", "--version", "--out"},
          {"--key", "--name", "--version", "--out", "--set"},
          1,
          SIZE_MAX}},
        {"verify", {command::verify, {"--key"}, {"--key"}, 1, 1}},
        {"show", {command::show, {}, {}, 1, 1}},
    };
    return known;
}

// Returns nullptr for any option not listed here, including --set, which the caller handles before
// reaching this. Every option in a shape's allowed set other than --set must appear here, or the
// caller dereferences null.
std::string* single_option(pack_request& request, const std::string& option) {
    if (option == "--key") return &request.key;
    if (option == "--name") return &request.name;
    if (option == "--version") return &request.version;
    if (option == "--out") return &request.out;
    return nullptr;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "k=" gives an empty
// value. "=v" and text without '=' are rejected.
void add_extra(pack_request& request, const std::string& pair) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw usage_error("--set wants KEY=VALUE, not \"" + pair + "\"");
    }
    // emplace keeps the existing pair and reports false when the key is already present, so
    // repeating a key is an error rather than an overwrite.
    if (!request.extras.emplace(pair.substr(0, equals), pair.substr(equals + 1)).second) {
        throw usage_error("--set names \"" + pair.substr(0, equals) + "\" twice");
    }
}

}  // namespace

pack_request parse_pack_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty()) throw usage_error("no command given");
    // --help counts only as the first argument. Later, no shape allows it, so it fails as "has no
    // option". The default request's command is help.
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        if (arguments.size() > 1) throw usage_error("--help takes no further arguments");
        return {};
    }
    const auto shape = shapes().find(arguments[0]);
    if (shape == shapes().end()) throw usage_error("unknown command \"" + arguments[0] + "\"");
    pack_request request;
    request.what = shape->second.what;
    std::set<std::string> given;
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // After "--", even dash-prefixed names are files: "show -- -x.pkg" gives the file
        // "-x.pkg".
        if (options_ended || !argument.starts_with("-") || argument == "-") {
            request.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (!shape->second.allowed.contains(argument)) {
            throw usage_error(arguments[0] + " has no option \"" + argument + "\"");
        }
        // An option given as the last argument has nothing to consume.
        if (i + 1 == arguments.size()) throw usage_error(argument + " needs a value");
        // The value is taken verbatim even when it starts with '-': "--name -foo" sets the name to
        // "-foo".
        const std::string& value = arguments[++i];
        if (argument == "--set") {
            add_extra(request, value);
        } else if (!given.insert(argument).second) {
            throw usage_error(argument + " is given twice");
        } else {
            *single_option(request, argument) = value;
        }
    }
    // Checked after the walk, so options may come in any order and may be interleaved with files.
    for (const std::string& option : shape->second.required) {
        if (!given.contains(option)) throw usage_error(arguments[0] + " needs " + option);
    }
    // For example, "verify --key k a b" fails with "verify takes one file or folder, not 2
    // arguments", and a build with no files fails with "not 0 arguments".
    if (request.files.size() < shape->second.min_files ||
        request.files.size() > shape->second.max_files) {
        throw usage_error(arguments[0] + " takes " +
                          (shape->second.max_files == 1 ? std::string("one file or folder")
                                                        : std::string("a library and its files")) +
                          ", not " + std::to_string(request.files.size()) + " arguments");
    }
    return request;
}

std::string pack_usage() {
    return "usage:\n"
           "  qor-pack keygen DIR\n"
           "      writes a new RSA 4096 key pair (exponent 65537): DIR/private.pem (mode 0600)\n"
           "      and DIR/public.pem; DIR is created when missing, an existing private.pem\n"
           "      is never replaced\n"
           "  qor-pack build --key PRIVATE.pem --name NAME --version VERSION --out FILE\n"
           "                 [--set KEY=VALUE]... LIBRARY [FILE...]\n"
           "      packs LIBRARY and the FILEs (by their base names, LIBRARY first, below a\n"
           "      root folder NAME) into a signed plugin package FILE; its description holds\n"
           "      name, version, lib (LIBRARY's base name), flavor=linux, every --set pair\n"
           "      (for example visible_name, description, auto_start, auto_dl, load_order)\n"
           "      and the signature\n"
           "  qor-pack verify --key PUBLIC.pem FILE\n"
           "      exits 0 when FILE's signature verifies under PUBLIC.pem, its payload decodes\n"
           "      to exactly the announced size and its files are named safely and include\n"
           "      the library; otherwise says why and exits 1\n"
           "  qor-pack show FILE\n"
           "      prints FILE's description, one key=value line per pair\n"
           "  qor-pack --help\n"
           "      this text\n"
           "Exit status: 0 done, 1 the command failed, 2 the command line is wrong.\n";
}

}  // namespace qor::pack
