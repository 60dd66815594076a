#pragma once
// The connection methods that the options allow, for each destination in
// turn: plain TCP, SSL, reliable UDP, the HTTP tunnel directly or through web
// proxies, an SSL stream through an HTTPS proxy and the system HTTP stack.
// Each method gets a priority: 1000, 999, 998 for the first method of the
// first, second, third destination, one less for each further method of the
// same destination. The list is in building order; method_order.h orders it.

#include <vector>

#include "transports/connect_method.h"
#include "transports/host_resolver.h"
#include "transports/transport_options.h"

namespace mirn {

// Throws get_procid_e for a malformed `connect` option.
std::vector<connect_method> build_method_list(const transport_options& options,
                                              const host_resolver& resolver);

}  // namespace mirn
