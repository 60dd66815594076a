#pragma once
// The text that names a connection attempt in the log and in the progress
// report ("TCP connection to 10.1.2.3:7615"). A field the method lacks reads
// "(none)"; a name without a description reads as the name itself.

#include <string>

#include "transports/connect_method.h"

namespace mirn {

std::string describe_method(const connect_method& method);

}  // namespace mirn
