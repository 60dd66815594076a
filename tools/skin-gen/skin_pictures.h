#pragma once
// The bitmap files of our default skin, drawn with cairo.

#include <string>
#include <vector>

#include "platform/sys/bmp_image.h"

namespace skin_gen {

struct skin_picture {
    std::string path;  // relative to the skin's folder, with "/"
    sys::bmp_image image;
};

std::vector<skin_picture> skin_pictures();

}  // namespace skin_gen
