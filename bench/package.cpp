// Preparing a plugin package of about 24 MB unpacked (about 5 MB packed,
// library and data files of text and random bytes): our path from the
// package file to its files on disk (read, parse, signature check, LZMA
// decoding, bundle, unpacking below a locked folder) next to the same work
// done by the tools on the same bytes: `openssl dgst -sha512` over the
// signed text and payload, `openssl pkeyutl -verifyrecover` of the
// signature, and `xz --format=lzma -d` of the payload into a file. The
// package is made with qor-pack's code, signed with a key made for the run
// (the program's trusted keys are not used: the release build trusts only
// the release key, whose private half is not at hand).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base64.h"
#include "paired_rounds.h"
#include "plugins/package/package_builder.h"
#include "plugins/package/package_contents_check.h"
#include "plugins/package/package_format.h"
#include "plugins/package/package_signature.h"
#include "plugins/package_files.h"
#include "plugins/plugin_extracted.h"
#include "plugins/plugin_unpacker.h"
#include "tests/plugins/command_run.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 7;
constexpr std::size_t random_bytes = 3'300'000;   // stays about its size when packed
constexpr std::size_t text_bytes = 20'700'000;    // packs to a small fraction

std::string random_block(std::size_t size, std::mt19937_64& rng) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Log-like lines with varying numbers: compressible, but not trivially.
std::string text_block(std::size_t size, std::mt19937_64& rng) {
    std::string text;
    text.reserve(size + 128);
    for (std::uint64_t entry = 0; text.size() < size; ++entry) {
        text += "entry " + std::to_string(entry) + " state=" + std::to_string(rng() % 4) +
                " value=" + std::to_string(rng() % 100) + "\n";
    }
    text.resize(size);
    return text;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The package's files: the library and data files, mixed.
std::vector<qor::bundle_file> plugin_files(std::vector<std::string>& storage) {
    std::mt19937_64 rng(20240611);
    storage.push_back(random_block(random_bytes / 2, rng) + text_block(text_bytes / 8, rng));
    storage.push_back(text_block(text_bytes / 2, rng));
    storage.push_back(random_block(random_bytes / 2, rng));
    storage.push_back(text_block(text_bytes - text_bytes / 2 - text_bytes / 8, rng));
    const char* names[] = {"libbench.so", "data\\index.txt", "data\\blob.bin", "help\\text.txt"};
    std::vector<qor::bundle_file> files;
    for (std::size_t i = 0; i < storage.size(); ++i) files.push_back({names[i], storage[i]});
    return files;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool run_tool(const std::vector<std::string>& arguments, const std::string& output) {
    const auto result = plugin_test::run_command(arguments, "", output);
    if (result.exit_code != 0) std::fprintf(stderr, "%s failed: %s\n", arguments[0].c_str(), result.err.c_str());
    return result.exit_code == 0;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("qor_bench_package_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "unpack");

    std::vector<std::string> storage;
    const std::vector<qor::bundle_file> files = plugin_files(storage);
    std::size_t unpacked = 0;
    for (const auto& file : files) unpacked += file.content.size();
    const qor::rsa_key key = qor::rsa_key::generate();
    const std::string package = qor::build_package({"bench", "1.0", files, {}}, key);
    const fs::path package_path = dir / "bench_1.0.plugin";
    write_file(package_path, package);
    write_file(dir / "public.pem", key.public_pem());
    std::vector<qor::rsa_key> keys;
    keys.push_back(qor::rsa_key::from_pem(key.public_pem(), false));

    // The tools' inputs, cut from the same bytes.
    const qor::package_parts parts = qor::read_package(package);
    std::string signed_bytes = qor::signed_description_text(parts.description);
    signed_bytes += '\0';
    signed_bytes += parts.payload;
    write_file(dir / "signed.bin", signed_bytes);
    std::string signature = parts.description.at("signature");
    write_file(dir / "signature.bin", xstd::decode_base64(signature));
    write_file(dir / "payload.lzma", std::string(parts.payload));

    bool tools_ok = true;
    const auto tools = [&] {
        const auto start = clock_type::now();
        tools_ok = run_tool({"openssl", "dgst", "-sha512", "-binary", (dir / "signed.bin").string()},
                            (dir / "digest.bin").string()) &&
                   run_tool({"openssl", "pkeyutl", "-verifyrecover", "-pubin", "-inkey",
                             (dir / "public.pem").string(), "-in", (dir / "signature.bin").string(),
                             "-pkeyopt", "rsa_padding_mode:pkcs1"},
                            (dir / "recovered.bin").string()) &&
                   run_tool({"xz", "--format=lzma", "-d", "-c", (dir / "payload.lzma").string()},
                            (dir / "decoded.bin").string()) &&
                   tools_ok;
        return seconds_since(start);
    };
    const auto ours = [&] {
        const auto start = clock_type::now();
        const std::string bytes = qor::read_whole_file(package_path.string());
        const qor::package_parts read = qor::read_package(bytes);
        qor::verify_package_signature(read.description, read.payload, keys);
        const qor::unpacked_payload payload = qor::unpack_payload(read.payload);
        const auto extracted = qor::unpack_plugin("bench_1.0", payload.bundle, read.description,
                                                  (dir / "unpack").string() + "/");
        const double seconds = seconds_since(start);
        return seconds;  // the files go when `extracted` does, outside the time
    };
    const bench::paired_result result = bench::run_paired_rounds(rounds, tools, ours);
    fs::remove_all(dir);
    if (!tools_ok) return 1;

    std::printf("package_bytes: %zu\n", package.size());
    std::printf("package_unpacked_bytes: %zu\n", unpacked);
    std::printf("package_tools_ms: %.1f\n", result.baseline_seconds * 1000);
    std::printf("package_prepare_ms: %.1f\n", result.ours_seconds * 1000);
    std::printf("package_prepare_mb_per_s: %.1f\n", unpacked / 1e6 / result.ours_seconds);
    std::printf("package_prepare_vs_tools_ratio: %.3f\n", 1.0 / result.ratio);
    return 0;
}
