#pragma once
// What the commands of qor-pack do. Each writes its result to `out`,
// returns 0 when done, and throws package_error saying why it failed.

#include <ostream>

#include "tools/qor-pack/pack_command_line.h"

namespace qor::pack {

int run_pack_command(const pack_request& request, std::ostream& out);

}  // namespace qor::pack
