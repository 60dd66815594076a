/*
 * Carries out a parsed request. run_pack_command dispatches on the command, and each handler reads
 * its inputs with read_whole_file, calls the package library's build_package, check_package or
 * read_package, and writes its outputs with write_file_atomically. Handlers report success as one
 * line on out and failure by throwing. front() relies on the parser having already required at
 * least one file for every command.
 */
#include "tools/qor-pack/pack_commands.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/paths.h"
#include "plugins/package/package_builder.h"
#include "plugins/package/package_contents_check.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"
#include "plugins/package_files.h"

namespace qor::pack {
namespace {

// Key files are small; anything larger is not one.
constexpr std::size_t max_key_file_bytes = 64 * 1024;

// private_half is true for build's signing key and false for verify's public key. Parse errors are
// rethrown with the key file's path prefixed.
rsa_key key_from_file(const std::string& path, bool private_half) {
    try {
        return rsa_key::from_pem(read_whole_file(path, max_key_file_bytes), private_half);
    } catch (const package_error& e) {
        throw package_error("the key file '" + path + "': " + e.what());
    }
}

int keygen(const std::string& folder, std::ostream& out) {
    // Creates only the last path component. An existing folder is accepted, and a new one gets
    // mode 0700.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw_file_failure("cannot create the folder", folder, errno);
    }
    const std::string private_path = folder + "/private.pem";
    struct stat status {};
    // lstat also counts a symlink or any other entry named private.pem as present. The check comes
    // before the key is generated, so nothing is written on refusal.
    if (::lstat(private_path.c_str(), &status) == 0) {
        throw package_error("'" + private_path + "' exists already; it is never replaced");
    }
    const rsa_key key = rsa_key::generate();
    // The private half is written before the public one, with owner-only mode 0600.
    write_file_atomically(private_path, key.private_pem(), 0600);
    write_file_atomically(folder + "/public.pem", key.public_pem(), 0644);
    out << "wrote " << private_path << " (keep it secret) and " << folder << "/public.pem\n";
    return 0;
}

int build(const pack_request& request, std::ostream& out) {
    const rsa_key key = key_from_file(request.key, true);
    package_contents contents{request.name, request.version, {}, request.extras};
    std::vector<std::string> bytes;
    bytes.reserve(request.files.size());
    // Every file is read before any entry is added, so one unreadable file throws before packing
    // starts.
    for (const std::string& path : request.files) bytes.push_back(read_whole_file(path));
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        // Only the base name is stored. Entries keep the command-line order, so LIBRARY stays
        // first.
        contents.files.push_back({mirn::file_name_part(request.files[i]), bytes[i]});
    }
    const std::string package = build_package(contents, key);
    write_file_atomically(request.out, package, 0644);
    out << "wrote " << request.out << ": " << request.name << " " << request.version << ", "
        << request.files.size() << " files, " << package.size() << " bytes\n";
    return 0;
}

int verify(const pack_request& request, std::ostream& out) {
    std::vector<rsa_key> keys;
    // check_package receives a list holding this single public key.
    keys.push_back(key_from_file(request.key, false));
    const std::string& path = request.files.front();
    const mirn::string_map description = check_package(read_whole_file(path), keys);
    out << path << ": good package " << package_key(description) << "\n";
    return 0;
}

int show(const pack_request& request, std::ostream& out) {
    out << description_text(read_package(read_whole_file(request.files.front())).description);
    return 0;
}

}  // namespace

int run_pack_command(const pack_request& request, std::ostream& out) {
    switch (request.what) {
    case command::help:
        out << pack_usage();
        return 0;
    case command::keygen:
        return keygen(request.files.front(), out);
    case command::build:
        return build(request, out);
    case command::verify:
        return verify(request, out);
    case command::show:
        return show(request, out);
    }
    // Reached only if request.what holds a value outside the enum.
    return 1;
}

}  // namespace qor::pack
