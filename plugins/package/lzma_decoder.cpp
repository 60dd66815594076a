/*
 * Decodes an LZMA payload of the legacy "alone" format into a buffer of exactly the size the
 * header announces. The size comes from read_lzma_header. lzma_decoding owns the liblzma stream
 * and ends it on every path, thrown errors included. The whole payload is handed over in one call
 * sequence. The result must end the stream exactly at the announced size and use up all input;
 * otherwise failure_text builds the most specific message it can.
 */
#include "plugins/package/lzma_decoder.h"

#include <lzma.h>

#include <string>

#include "plugins/package/lzma_header.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

// Wraps the stream so lzma_end runs even when a later step throws; copying is deleted so that the
// stream is ended only once.
class lzma_decoding {
public:
    lzma_decoding() {
        // The memory limit makes liblzma return LZMA_MEMLIMIT_ERROR rather than allocate more than
        // max_lzma_decoder_memory.
        const lzma_ret ret = lzma_alone_decoder(&stream_, max_lzma_decoder_memory);
        if (ret != LZMA_OK) {
            throw package_error("the LZMA decoder cannot start (liblzma error " +
                                std::to_string(ret) + ")");
        }
    }
    ~lzma_decoding() { lzma_end(&stream_); }
    lzma_decoding(const lzma_decoding&) = delete;
    lzma_decoding& operator=(const lzma_decoding&) = delete;

    lzma_stream& stream() { return stream_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

// Checks run from most to least specific: memory limit, then output full without the stream's end,
// then input used up, else damage at the decoded offset.
std::string failure_text(lzma_ret ret, const lzma_stream& stream, std::uint32_t announced) {
    const std::string decoded = std::to_string(stream.total_out);
    const std::string expected = std::to_string(announced);
    if (ret == LZMA_MEMLIMIT_ERROR) {
        return "the LZMA stream needs more than " + std::to_string(max_lzma_decoder_memory >> 20) +
               " MiB of decoder memory";
    }
    if (ret != LZMA_STREAM_END && stream.total_out == announced) {
        return "the LZMA stream holds more than the announced " + expected + " bytes";
    }
    if (stream.avail_in == 0) {
        return "the LZMA stream ends after " + decoded + " of the announced " + expected + " bytes";
    }
    return "the LZMA stream is damaged after " + decoded + " of " + expected +
           " bytes (liblzma error " + std::to_string(ret) + ")";
}

}  // namespace

decoded_payload decode_lzma_payload(std::string_view payload) {
    const lzma_header header = read_lzma_header(payload);
    // The decoder knows the announced size from the head and never writes
    // beyond it: a stream that runs on is a data error at that point.
    auto bytes = std::make_unique_for_overwrite<char[]>(header.unpacked_bytes);
    lzma_decoding decoding;
    lzma_stream& stream = decoding.stream();
    stream.next_in = reinterpret_cast<const std::uint8_t*>(payload.data());
    stream.avail_in = payload.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(bytes.get());
    stream.avail_out = header.unpacked_bytes;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) ret = lzma_code(&stream, LZMA_FINISH);
    // Both conditions are required: the stream must have ended, and it must have produced exactly
    // the announced number of bytes.
    if (ret != LZMA_STREAM_END || stream.total_out != header.unpacked_bytes) {
        throw package_error(failure_text(ret, stream, header.unpacked_bytes));
    }
    // Input left over after the stream's end is refused as well.
    if (stream.avail_in != 0) {
        throw package_error("the payload has " + std::to_string(stream.avail_in) +
                            " bytes after the end of its LZMA stream");
    }
    return decoded_payload(std::move(bytes), header.unpacked_bytes);
}

}  // namespace qor
