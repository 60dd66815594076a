// A program that installs the crash handler and then faults in the way its
// argument names, for the crash report tests. It prints the id of the thread
// that is about to fault ("thread N") on standard output first.
//
// The faulting functions are not instrumented by the sanitizers, which would
// otherwise catch the fault before the processor raises it.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/crash_handler.h"
#include "core/thread.h"

#define QOR_UNCHECKED __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

void say_thread() {
    std::printf("thread %ld\n", mirn::current_thread_id());
    std::fflush(stdout);
}

volatile int zero = 0;
int* volatile null_pointer = nullptr;

QOR_UNCHECKED void write_through_null() {
    *null_pointer = 7;  // fault: null write
}

QOR_UNCHECKED int divide_by_zero(int value) {
    return value / zero;  // fault: division by zero
}

QOR_UNCHECKED void illegal_instruction() {
    __builtin_trap();  // fault: illegal instruction
}

QOR_UNCHECKED int recurse(int depth) {
    if (depth == zero - 1) return 0;  // never: depth only grows from 0
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    frame[sizeof(frame) - 1] = frame[0];
    return recurse(depth + 1) + frame[sizeof(frame) - 1];  // fault: stack overflow
}

extern "C" void fault_in_callback() {
    say_thread();
    write_through_null();
}

// Runs `body` on a library thread and waits for it.
template <typename Body>
class body_thread : public mirn::thread {
public:
    explicit body_thread(Body body) : mirn::thread(false), body_(body) {}
    ~body_thread() override { synchronize(); }

protected:
    void run() override { body_(); }

private:
    Body body_;
};

template <typename Body>
void on_library_thread(Body body) {
    body_thread<Body> thread(body);
    thread.detach();
    thread.synchronize();
}

// Two library threads fault at the same moment.
void two_threads_fault() {
    static std::atomic<int> ready{0};
    auto body = [] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        write_through_null();
    };
    body_thread first(body);
    body_thread second(body);
    first.detach();
    second.detach();
    first.synchronize();
    second.synchronize();
}

int through_stripped_library(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 2;
    }
    using pass_through = void (*)(void (*)());
    auto call = reinterpret_cast<pass_through>(dlsym(library, "qor_crash_pass_through"));
    if (call == nullptr) return 2;
    call(fault_in_callback);
    return 0;
}

int run_scenario(const std::string& name, int argc, char** argv) {
    if (name == "null-write") {
        say_thread();
        write_through_null();
    } else if (name == "divide-by-zero") {
        say_thread();
        return divide_by_zero(7);
    } else if (name == "illegal-instruction") {
        say_thread();
        illegal_instruction();
    } else if (name == "stack-overflow-on-thread") {
        on_library_thread([] {
            say_thread();
            recurse(0);
        });
    } else if (name == "stripped-library" && argc > 2) {
        return through_stripped_library(argv[2]);
    } else if (name == "two-threads") {
        two_threads_fault();
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    mirn::install_crash_handler();
    return run_scenario(argv[1], argc, argv);
}
