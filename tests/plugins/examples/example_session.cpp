/*
 * Test helpers for the example plugin sessions. side_process wraps a qor_test::program_process
 * that runs the side helper binary in its own folder, and it reads back what that process printed.
 * side_pair starts a listening side and then a connecting side, joined by the port the first one
 * prints. test_folder owns a scratch directory. The remaining functions handle whole files, seeded
 * random data, SHA-256 hex and sorted directory listings, which the tests use to check what the
 * plugins wrote.
 */
#include "example_session.h"

#include <openssl/evp.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace example_test {

namespace {

// The helper program, once `folder` exists for it.
std::string helper_in(const fs::path& folder) {
    // The folder is created here because process_ is built from it in the member initializer,
    // before any constructor body could run.
    fs::create_directories(folder);
    return QOR_PLUGIN_SIDE_BINARY;
}

}  // namespace

side_process::side_process(const fs::path& folder, const std::vector<std::string>& arguments)
    : process_(helper_in(folder), arguments, folder.string()) {}

bool side_process::wait_for(const std::string& text) const {
    return process_.wait_for_text("stdout.txt", text);
}

std::vector<std::string> side_process::lines(const std::string& prefix) const {
    std::vector<std::string> found;
    std::istringstream text(output());
    // rfind(prefix, 0) == 0 matches only at the start of a line. For example, prefix "port " and
    // line "port 40123" yield "40123". An empty prefix returns every line.
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

int side_process::port() const {
    // This waits first because the port line may not be printed yet. The first matching line is
    // then parsed, and stoi throws if it is not a number.
    if (!wait_for("port ")) throw std::runtime_error("the listening side gave no port");
    return std::stoi(lines("port ").at(0));
}

int side_process::quit() {
    process_.type_line("quit");
    return process_.wait_exit();
}

void side_process::kill() {
    ::kill(process_.pid(), SIGKILL);
    process_.wait_exit();
}

test_folder::test_folder() {
    std::string pattern = (fs::temp_directory_path() / "qor-example-plugins-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside pattern's buffer, so path_ gets the name of the created
    // folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

test_folder::~test_folder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

side_pair::side_pair(const fs::path& root, std::vector<std::string> first_arguments,
                     std::vector<std::string> second_arguments) {
    // The first side listens, and it must exist before restart_second, which reads the port it
    // prints.
    first_arguments.push_back("--listen");
    first = std::make_unique<side_process>(root / "first", first_arguments);
    restart_second(root / "second", std::move(second_arguments));
    if (!first->wait_for("ready")) throw std::runtime_error("the first side did not start");
}

void side_pair::restart_second(const fs::path& folder, std::vector<std::string> arguments) {
    arguments.push_back("--connect");
    // port() blocks until the first side has printed its port, so the second side starts only once
    // there is something to connect to.
    arguments.push_back(std::to_string(first->port()));
    second = std::make_unique<side_process>(folder, arguments);
    if (!second->wait_for("ready")) throw std::runtime_error("the second side did not start");
}

std::string plugin_library(const std::string& name) {
    return std::string(QOR_EXAMPLE_PLUGIN_DIR) + "/lib" + name + ".so";
}

std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    // mt19937 with a fixed seed gives the same bytes on every run. Only the low 8 bits of each
    // 32-bit output are kept.
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xA5 becomes "a5".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code failure;
    // The walk stops silently at the first error, so a missing folder gives an empty list.
    // Directory symlinks are listed but not entered, since the iterator does not follow them by
    // default.
    for (fs::recursive_directory_iterator walk(folder, failure), end; !failure && walk != end;
         walk.increment(failure)) {
        entries.push_back(walk->path().lexically_relative(folder).generic_string());
    }
    // The list is sorted so tests can compare it to a fixed list whatever order the directory
    // yields.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace example_test
