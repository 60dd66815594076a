/*
 * Compresses a bundle into liblzma's single-stream container and then patches the real
 * uncompressed size into the head. The buffer grows until the encoder reports the end. The size
 * must be patched because the encoder writes "unknown", which read_lzma_header refuses.
 */
#include "plugins/package/lzma_encoder.h"

#include <lzma.h>

#include "plugins/package/lzma_header.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

// liblzma's default level: an 8 MiB dictionary, well inside what the
// decoder allows.
constexpr std::uint32_t preset = 6;

// Both LZMA_OK and LZMA_STREAM_END count as success; any other code becomes a package_error naming
// the step and liblzma's number.
void check(lzma_ret ret, const char* what) {
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
        throw package_error(std::string(what) + " failed (liblzma error " + std::to_string(ret) +
                            ")");
    }
}

}  // namespace

std::string encode_lzma_payload(std::string_view bytes) {
    // Refused here so that no package is made that the decoder's own limit would turn away.
    if (bytes.size() > max_unpacked_bytes) {
        throw package_error("the bundle has " + std::to_string(bytes.size()) +
                            " bytes, more than a package may unpack to (" +
                            std::to_string(max_unpacked_bytes) + ")");
    }
    lzma_options_lzma options;
    // lzma_lzma_preset returns true when it fails, so a true result throws.
    if (lzma_lzma_preset(&options, preset)) throw package_error("no LZMA preset " + std::to_string(preset));
    lzma_stream stream = LZMA_STREAM_INIT;
    check(lzma_alone_encoder(&stream, &options), "starting the LZMA encoder");
    // The start size covers the head, the input, a sixteenth more and 4096 bytes: a 1600-byte
    // input starts at 13 + 1600 + 100 + 4096 = 5809 bytes.
    std::string out(lzma_header_bytes + bytes.size() + bytes.size() / 16 + 4096, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    stream.avail_in = bytes.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        // A full buffer doubles. next_out and avail_out are set again on each pass because the
        // resize may move the bytes.
        if (stream.total_out == out.size()) out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + stream.total_out);
        stream.avail_out = out.size() - stream.total_out;
        ret = lzma_code(&stream, LZMA_FINISH);
    }
    out.resize(stream.total_out);
    lzma_end(&stream);
    // Checked only after lzma_end, so the encoder's memory is released before a failure throws.
    check(ret, "LZMA encoding");
    set_lzma_unpacked_size(out, bytes.size());
    return out;
}

}  // namespace qor
