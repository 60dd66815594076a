/*
 * Loads libunwind at run time, keeps its entry points in one table that is filled before any
 * crash, and walks the faulting thread's stack from the signal context. walk_stack returns frames
 * only after prepare_stack_walk has succeeded. Preparation resolves the symbols, turns off
 * libunwind's cache and makes one warm-up walk, so a later walk only reads the table.
 */
#include "core/crash_stack.h"

#define UNW_LOCAL_ONLY
#include <dlfcn.h>
#include <libunwind.h>

namespace mirn::crash {
namespace {

#define QOR_SYMBOL_TEXT(name) #name
#define QOR_SYMBOL_NAME(name) QOR_SYMBOL_TEXT(name)

struct unwinder {
    decltype(&unw_init_local2) init = nullptr;
    decltype(&unw_step) step = nullptr;
    decltype(&unw_get_reg) get_reg = nullptr;
    decltype(&unw_tdep_getcontext) get_context = nullptr;
};

unwinder loaded;  // set once by prepare_stack_walk, before any handler runs

template <typename F>
bool look_up(void* library, const char* name, F& to) {
    to = reinterpret_cast<F>(::dlsym(library, name));
    return to != nullptr;
}

}  // namespace

bool prepare_stack_walk() {
    // A non-null step pointer marks a finished preparation, so repeated calls return at once.
    if (loaded.step != nullptr) return true;
    void* library = ::dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    unwinder found;
    decltype(&unw_set_caching_policy) set_caching = nullptr;
    unw_addr_space_t* local_space = nullptr;
    if (!look_up(library, QOR_SYMBOL_NAME(unw_init_local2), found.init) ||
        !look_up(library, QOR_SYMBOL_NAME(unw_step), found.step) ||
        !look_up(library, QOR_SYMBOL_NAME(unw_get_reg), found.get_reg) ||
        !look_up(library, QOR_SYMBOL_NAME(unw_tdep_getcontext), found.get_context) ||
        !look_up(library, QOR_SYMBOL_NAME(unw_set_caching_policy), set_caching) ||
        !look_up(library, QOR_SYMBOL_NAME(unw_local_addr_space), local_space)) {
        ::dlclose(library);
        return false;
    }
    // No shared cache: a walk in a signal handler must not meet a cache that
    // the interrupted code was changing.
    set_caching(*local_space, UNW_CACHE_NONE);
    // The table is copied only after every lookup has succeeded, so a failure leaves it empty. The
    // library is not closed afterwards, which keeps the pointers valid.
    loaded = found;
    // One walk now binds and sets up all the walk needs.
    unw_context_t context;
    if (loaded.get_context(&context) == 0) {
        unw_cursor_t cursor;
        if (loaded.init(&cursor, &context, 0) == 0) loaded.step(&cursor);
    }
    return true;
}

std::size_t walk_stack(void* signal_context, std::uintptr_t* pcs, std::size_t max) {
    if (loaded.step == nullptr || max == 0) return 0;
    unw_cursor_t cursor;
    // UNW_INIT_SIGNAL_FRAME makes libunwind treat the first frame as interrupted rather than as a
    // call site.
    if (loaded.init(&cursor, static_cast<unw_context_t*>(signal_context), UNW_INIT_SIGNAL_FRAME) != 0) {
        return 0;
    }
    std::size_t count = 0;
    // Each pc is stored before stepping, so a readable first register gives at least one entry.
    // The walk ends at a zero pc, a failed read, `max` entries, or when step reports the end or an
    // error.
    do {
        unw_word_t pc = 0;
        if (loaded.get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0) break;
        pcs[count++] = static_cast<std::uintptr_t>(pc);
    } while (count < max && loaded.step(&cursor) > 0);
    return count;
}

}  // namespace mirn::crash
