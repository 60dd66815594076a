#pragma once
// Files for the end-to-end transfers: noise that does not compress, a wait
// for a growing file, and the SHA-256 that tells whether it arrived intact.

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace qor_test {

// The SHA-256 of a file as lower-case hex; "" when it cannot be read.
inline std::string sha256_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::string chunk(1 << 20, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// A file of `size` bytes that do not compress.
inline void write_noise(const std::filesystem::path& path, std::size_t size) {
    std::mt19937_64 noise(20261213);
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            const std::uint64_t value = noise();
            std::memcpy(block.data() + i, &value, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

// Waits until `path` holds `size` bytes (or the generous bound passes).
inline bool wait_for_size(const std::filesystem::path& path, std::uintmax_t size) {
    for (int i = 0; i < 2400; ++i) {
        std::error_code ignored;
        if (std::filesystem::file_size(path, ignored) == size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace qor_test
