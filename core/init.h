#pragma once
// Brings the runtime library up once per process. The application calls it
// before anything else; higher layers add their own start-up to it as
// registered steps (sockets and poller, proxy detection).

namespace mirn {

// Throws code 20003 ("mirn-rpt already initialized") when called twice.
// Runs the registered start-up steps last, in the order of registration.
void init();
bool initialized();

// A start-up step of a higher layer. Core cannot call up into those layers,
// so the program registers their steps before mirn::init runs them, e.g. the
// socket layer and its poller (rpt/network.h). Registering after mirn::init
// throws code 20003.
using init_step = void (*)();
void add_init_step(init_step step);

}  // namespace mirn
