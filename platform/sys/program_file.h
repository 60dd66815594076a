#pragma once
// The running program's own file, read from /proc/self/exe.

#include <string>

namespace sys {

// The absolute path of the program file. Throws sys::call_error ("readlink")
// when it cannot be read.
std::string program_file_path();

// The folder of the program file, ending with "/".
std::string program_folder();

}  // namespace sys
