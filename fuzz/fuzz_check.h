#pragma once
// The fuzz targets' assertion: a broken property ends the run at once, so
// that the fuzzer records the input.

#include <cstdlib>

namespace qor_fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace qor_fuzz
