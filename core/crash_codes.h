#pragma once
// The exception code a crash report gives a fault signal: the code the
// report's readers know for the same kind of fault.

#include <cstdint>

namespace mirn::crash {

constexpr std::uint32_t access_violation = 0xC0000005;
constexpr std::uint32_t in_page_error = 0xC0000006;
constexpr std::uint32_t datatype_misalignment = 0x80000002;
constexpr std::uint32_t illegal_instruction = 0xC000001D;
constexpr std::uint32_t privileged_instruction = 0xC0000096;
constexpr std::uint32_t array_bounds_exceeded = 0xC000008C;
constexpr std::uint32_t float_denormal_operand = 0xC000008D;
constexpr std::uint32_t float_divide_by_zero = 0xC000008E;
constexpr std::uint32_t float_inexact_result = 0xC000008F;
constexpr std::uint32_t float_invalid_operation = 0xC0000090;
constexpr std::uint32_t float_overflow = 0xC0000091;
constexpr std::uint32_t float_underflow = 0xC0000093;
constexpr std::uint32_t integer_divide_by_zero = 0xC0000094;
constexpr std::uint32_t integer_overflow = 0xC0000095;
constexpr std::uint32_t stack_overflow = 0xC00000FD;

// `signal` with its siginfo code; `near_stack_pointer` says that the fault
// address lies just around the faulting thread's stack pointer, which makes a
// SIGSEGV a stack overflow.
std::uint32_t exception_code(int signal, int code, bool near_stack_pointer);

}  // namespace mirn::crash
