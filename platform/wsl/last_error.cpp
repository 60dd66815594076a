#include "platform/wsl/last_error.h"

#include <utility>

namespace wsl {
namespace {
thread_local std::string t_last_error;  // owned by its thread
}  // namespace

const std::string& last_error() { return t_last_error; }

void set_last_error(std::string text) { t_last_error = std::move(text); }

}  // namespace wsl
