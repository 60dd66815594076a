#pragma once
// The faulting thread's stack, walked with libunwind from the context the
// signal handler received. The walk follows the unwind tables (.eh_frame),
// so frames of code built without frame pointers are walked too.
//
// libunwind is loaded with dlopen(RTLD_LOCAL) at preparation: linked
// normally, its _Unwind_* entry points would take over C++ exception
// handling from the compiler's runtime for the whole program.

#include <cstddef>
#include <cstdint>

namespace mirn::crash {

// Loads libunwind and makes one walk, so that everything the walk needs is
// bound and set up before a crash. False when libunwind is not there.
bool prepare_stack_walk();

// Up to `max` program counters, the faulting instruction first, then the
// return addresses of the callers. `signal_context` is the handler's third
// argument. Returns the count; 0 when the walk is not prepared.
std::size_t walk_stack(void* signal_context, std::uintptr_t* pcs, std::size_t max);

}  // namespace mirn::crash
