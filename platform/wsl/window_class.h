#pragma once
// Window classes: a name (compared without regard to case) and the window
// procedure that every window of the class starts with. Classes are
// process-wide and may be registered and looked up from any thread.

#include <memory>
#include <string>

#include "platform/wsl/cursor.h"
#include "platform/wsl/types.h"

namespace wsl {

// Class styles.
inline constexpr std::uint32_t CS_VREDRAW = 0x0001;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008;

// What a class gives all its windows besides the procedure.
struct class_traits {
    std::uint32_t style = 0;                      // CS_ bits
    cursor_shape cursor = cursor_shape::arrow;  // shown over the client area
};

// False (with last_error) when the name is empty, the procedure is empty or
// a class of that name exists.
bool register_class(const std::string& name, window_proc proc, class_traits traits = {});
// False (with last_error) when there is no such class or windows of it exist.
bool unregister_class(const std::string& name);
bool class_registered(const std::string& name);

namespace detail {
// The class's procedure, null when there is no such class.
std::shared_ptr<const window_proc> class_proc(const std::string& name);
// The class's traits; the defaults for an unknown class.
class_traits traits_of_class(const std::string& name);
// The key under which a class name is kept: the name in lower case.
std::string class_key(const std::string& name);
}  // namespace detail

}  // namespace wsl
