#pragma once
// Brings the runtime library up once per process. The application calls it
// before anything else; higher layers add their own start-up after it
// (sockets and poller, proxy detection).

namespace mirn {

// Throws code 20003 ("mirn-rpt already initialized") when called twice.
void init();
bool initialized();

}  // namespace mirn
