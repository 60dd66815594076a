/*
 * Looks up function names and source lines for addresses in this process through libdwfl. open
 * reports the running process's modules, and each lookup first finds the module that holds the
 * address. One buffer holds the latest demangled name; it is freed on the next lookup or at
 * destruction.
 */
#include "core/crash_symbols.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>

namespace mirn::crash {
namespace {

// ELF files are found through the process's /proc maps, and debug info through the standard search
// paths.
const Dwfl_Callbacks process_callbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// A source line is looked for this many bytes below an address at most.
constexpr std::uintptr_t line_search_bytes = 99;

}  // namespace

symbol_table::~symbol_table() {
    std::free(demangled_);
    if (dwfl_ != nullptr) dwfl_end(dwfl_);
}

bool symbol_table::open() {
    dwfl_ = dwfl_begin(&process_callbacks);
    if (dwfl_ == nullptr) return false;
    dwfl_report_begin(dwfl_);
    const int failed = dwfl_linux_proc_report(dwfl_, ::getpid());
    // Closes the module report so that lookups can use the list.
    dwfl_report_end(dwfl_, nullptr, nullptr);
    return failed == 0;
}

const char* symbol_table::function_name(std::uintptr_t address, std::uint64_t& displacement) {
    Dwfl_Module* module = dwfl_addrmodule(dwfl_, address);
    if (module == nullptr) return nullptr;
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char* name =
        dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    if (name == nullptr) return nullptr;
    displacement = offset;
    std::free(demangled_);
    int status = 0;
    // __cxa_demangle returns malloc'd text. For names that are not mangled C++ it fails with a
    // nonzero status, and the raw symbol name is returned instead.
    demangled_ = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    return status == 0 && demangled_ != nullptr ? demangled_ : name;
}

const char* symbol_table::source_line(std::uintptr_t address, int& line) {
    Dwfl_Module* module = dwfl_addrmodule(dwfl_, address);
    if (module == nullptr) return nullptr;
    // Tries address, then address-1, and so on down to 99 bytes back, 100 addresses in all. The
    // check back <= address keeps the subtraction from wrapping below zero.
    for (std::uintptr_t back = 0; back <= line_search_bytes && back <= address; ++back) {
        Dwfl_Line* found = dwfl_module_getsrc(module, address - back);
        if (found == nullptr) continue;
        const char* file = dwfl_lineinfo(found, nullptr, &line, nullptr, nullptr, nullptr);
        if (file != nullptr) return file;
    }
    return nullptr;
}

}  // namespace mirn::crash
