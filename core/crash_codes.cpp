/*
 * Maps a fault signal and its siginfo code to one of the named report codes. SIGSEGV is split by
 * whether the fault lies near the stack pointer, SIGBUS and SIGILL by their code, and SIGFPE by
 * its arithmetic kind. Any other signal gives 0.
 */
#include "core/crash_codes.h"

#include <signal.h>

namespace mirn::crash {
namespace {

std::uint32_t arithmetic_code(int code) {
    switch (code) {
        case FPE_INTDIV: return integer_divide_by_zero;
        case FPE_INTOVF: return integer_overflow;
        case FPE_FLTDIV: return float_divide_by_zero;
        case FPE_FLTOVF: return float_overflow;
        case FPE_FLTUND: return float_underflow;
        case FPE_FLTRES: return float_inexact_result;
        case FPE_FLTSUB: return array_bounds_exceeded;
        default: return float_invalid_operation;  // FPE_FLTINV and signals sent by a process
    }
}

}  // namespace

std::uint32_t exception_code(int signal, int code, bool near_stack_pointer) {
    switch (signal) {
        case SIGSEGV: return near_stack_pointer ? stack_overflow : access_violation;
        // BUS_ADRALN becomes the misalignment code; every other SIGBUS code becomes in_page_error.
        case SIGBUS: return code == BUS_ADRALN ? datatype_misalignment : in_page_error;
        case SIGFPE: return arithmetic_code(code);
        case SIGILL:
            return code == ILL_PRVOPC || code == ILL_PRVREG ? privileged_instruction
                                                            : illegal_instruction;
        default: return 0;
    }
}

}  // namespace mirn::crash
