// Fuzzes the BMP reader: any bytes give a picture or an error, never a
// crash; a picture has the size its header says, within the bounds, and
// writing it out and reading it back gives the same pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/sys/bmp_reader.h"
#include "platform/sys/bmp_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qor_fuzz::check;
    const sys::bmp_decode_result result = sys::decode_bmp({data, size});
    if (!result.ok()) {
        check(result.image.pixels.empty());
        return 0;
    }
    const sys::bmp_image& image = result.image;
    check(image.width > 0 && image.width <= sys::bmp_max_side);
    check(image.height > 0 && image.height <= sys::bmp_max_side);
    check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height);
    check(image.has_alpha == (image.bits_per_pixel == 32));
    const sys::bmp_decode_result again = sys::decode_bmp(sys::encode_bmp(image));
    check(again.ok() && again.image.pixels == image.pixels);
    return 0;
}
