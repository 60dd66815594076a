#pragma once
// Decoding the payload of a plugin package with liblzma's decoder of the
// single-stream container, into a buffer of exactly the announced size.

#include <cstddef>
#include <memory>
#include <string_view>

namespace qor {

// The most memory the decoder may use: the dictionary of the strongest
// preset (64 MiB) and the decoder's state. A stream that needs more is
// refused by liblzma before it reserves the dictionary.
constexpr std::uint64_t max_lzma_decoder_memory = 80u << 20;

class decoded_payload {
public:
    decoded_payload(std::unique_ptr<char[]> bytes, std::size_t size)
        : bytes_(std::move(bytes)), size_(size) {}

    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Checks the head (read_lzma_header) before anything is reserved, then
// decodes. Throws package_error when the stream is damaged, needs more
// decoder memory than allowed, or gives fewer or more bytes than announced.
decoded_payload decode_lzma_payload(std::string_view payload);

}  // namespace qor
