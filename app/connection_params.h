#pragma once
// The options of the transport selection for one server address: where to
// connect, which ports and kinds of path the configuration allows, and the
// further servers learnt from the server before.

#include <string>

#include "app/configuration.h"
#include "app/session_state.h"

namespace qor {

// `target`: the server to reach (host, or host:ports); `additional`: the
// further servers remembered for the configured server ("" for none);
// `window`: the main window's handle.
option_map make_connection_params(const std::string& target, const configuration& config,
                                  const std::string& additional, std::uint64_t window);

}  // namespace qor
