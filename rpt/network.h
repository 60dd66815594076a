#pragma once
// The socket layer's start-up and its one poller.
//
// The core library cannot call up into rpt, so the program registers the
// start-up as a step of mirn::init before calling it:
//     mirn::add_init_step(&mirn::start_network);
//     mirn::init();

#include "rpt/poller.h"

namespace mirn {

// Creates the process's socket poller and starts its thread. Throws code
// 20003 when the socket layer is up already.
void start_network();

// The process's socket poller. It lives until the process ends. Throws code
// 20003 before start_network.
rptModule& socket_poller();

}  // namespace mirn
