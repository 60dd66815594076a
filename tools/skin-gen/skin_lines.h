#pragma once
// The text of our default skin file, "skin_data.txt".

#include <string>

namespace skin_gen {

std::string skin_text();

}  // namespace skin_gen
