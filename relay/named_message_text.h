#pragma once
// The log text of a named message from sub-channel 2: the packet holds the
// payload's values, the name and a trailing int. Values that are not strings
// are noted, not trusted.

#include <string>
#include <string_view>

namespace relay {

// "[name]: [value] [value]".
std::string named_message_text(std::string_view packet);

}  // namespace relay
