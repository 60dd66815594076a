// The socket tests run with the socket layer up, as the program runs: the
// start-up step is registered before main, so the shared test main's
// mirn::init starts the socket poller.
#include "core/init.h"
#include "rpt/network.h"

namespace {
const bool network_step_registered = (mirn::add_init_step(&mirn::start_network), true);
}  // namespace
