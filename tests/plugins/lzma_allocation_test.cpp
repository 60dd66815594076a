// The decoder reserves nothing for a payload whose head it refuses: this
// program replaces the global operator new to see the largest block asked
// for while a payload is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "plugins/package/lzma_decoder.h"
#include "plugins/package/lzma_encoder.h"
#include "plugins/package/lzma_header.h"
#include "plugins/package/package_error.h"

namespace {

thread_local bool watching = false;
thread_local std::size_t largest = 0;

void* allocate(std::size_t size) {
    if (watching && size > largest) largest = size;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// The largest block allocated while `payload` is decoded.
std::size_t largest_block_decoding(const std::string& payload) {
    largest = 0;
    watching = true;
    try {
        qor::decode_lzma_payload(payload);
    } catch (const qor::package_error&) {
    }
    watching = false;
    return largest;
}

TEST(LzmaAllocation, AHeadThatIsRefusedReservesNothingForTheAnnouncedSize) {
    constexpr std::uint64_t announced = 200u << 20;
    std::string payload = qor::encode_lzma_payload(std::string(1000, 'x'));
    qor::set_lzma_unpacked_size(payload, announced);
    // The check of the check: a head that passes gets its buffer at once.
    EXPECT_GE(largest_block_decoding(payload), announced);

    payload[0] = static_cast<char>(225);
    EXPECT_LT(largest_block_decoding(payload), 4096u);
    payload[0] = static_cast<char>(93);
    qor::set_lzma_unpacked_size(payload, announced | std::uint64_t{1} << 32);
    EXPECT_LT(largest_block_decoding(payload), 4096u);
}

}  // namespace
