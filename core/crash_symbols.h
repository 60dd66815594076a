#pragma once
// Function names and source lines for the crash report, from libdw over the
// process's own modules (symbol tables and DWARF line tables).
//
// libdw allocates and takes locks, so it is not safe in a signal handler:
// the report asks it last, after everything else has been written, and under
// the report's time limit and its guard against a second fault.

#include <cstdint>

struct Dwfl;

namespace mirn::crash {

class symbol_table {
public:
    symbol_table() = default;
    ~symbol_table();
    symbol_table(const symbol_table&) = delete;
    symbol_table& operator=(const symbol_table&) = delete;

    // Reads the process's module list; false when libdw cannot.
    bool open();
    // The demangled name of the function holding `address`, or null; the
    // text lives until the next call. `displacement` is the offset from its start.
    const char* function_name(std::uintptr_t address, std::uint64_t& displacement);
    // The source file and line of `address` or of the nearest of the 99
    // bytes below it that has one; null when none has.
    const char* source_line(std::uintptr_t address, int& line);

private:
    Dwfl* dwfl_ = nullptr;
    char* demangled_ = nullptr;
};

}  // namespace mirn::crash
