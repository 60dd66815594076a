#pragma once
// The refusal of a plugin package or of one of its parts: the text says what
// is wrong with the bytes, without a trailing full stop, so callers can
// embed it in their own lines.

#include <stdexcept>
#include <string>

namespace qor {

class package_error : public std::runtime_error {
public:
    explicit package_error(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace qor
