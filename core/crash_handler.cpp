#include "core/crash_handler.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "core/crash_machine.h"
#include "core/crash_report.h"
#include "core/crash_stack.h"
#include "core/crash_text.h"

namespace mirn {
namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The alternate stack holds the handler and libdw's lookups under it.
constexpr std::size_t alternate_stack_bytes = 256 * 1024;
// Long enough for libdw to read the debug information of a large program on
// a busy machine; a lookup still running then is abandoned and the report
// is finished without the remaining names.
constexpr unsigned report_time_limit_s = 30;
// How often a thread that faulted while another reports looks whether it is
// still waiting (the process ends with the first report).
constexpr long waiting_thread_nap_ns = 100 * 1000 * 1000;

// Everything the handler uses, prepared at installation.
crash::machine_facts machine;
crash::report_writer writer(machine);
std::atomic<long> reporting_thread{0};  // the thread writing a report, 0 for none
int reporting_signal = 0;               // its signal (set by that thread only)
sigjmp_buf escape;                      // where a cut-short report goes on
volatile sig_atomic_t escape_armed = 0;

// Frees a thread's alternate stack when the thread ends, if it is still the
// thread's current one.
struct alternate_stack {
    void* memory = nullptr;
    std::size_t size = 0;

    ~alternate_stack() {
        if (memory == nullptr) return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack_base()) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            munmap(memory, size);
        }
    }
    // Above the guard page at the low end.
    void* stack_base() const { return static_cast<char*>(memory) + page_size(); }
    static std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
};

thread_local alternate_stack thread_stack;

void give_thread_alternate_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= alternate_stack_bytes) {
        return;  // this thread already has one that is large enough
    }
    if (thread_stack.memory != nullptr) return;
    const std::size_t guard = alternate_stack::page_size();
    void* memory = mmap(nullptr, alternate_stack_bytes + guard, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;  // the handler then runs on the thread's own stack
    mprotect(memory, guard, PROT_NONE);
    thread_stack.memory = memory;
    thread_stack.size = alternate_stack_bytes + guard;
    stack_t stack{};
    stack.ss_sp = thread_stack.stack_base();
    stack.ss_size = alternate_stack_bytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, thread_stack.size);
        thread_stack.memory = nullptr;
    }
}

long this_thread() { return static_cast<long>(syscall(SYS_gettid)); }

// Ends the process with `signal`'s default action. A fault that the
// processor raised happens again when the handler returns; a signal that a
// process sent is sent again.
void raise_default(int signal, const siginfo_t* info) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    if (info == nullptr || info->si_code <= 0) syscall(SYS_tgkill, getpid(), this_thread(), signal);
}

void on_time_limit(int) {
    const long owner = reporting_thread.load();
    if (owner != 0 && owner != this_thread()) {
        syscall(SYS_tgkill, getpid(), owner, SIGALRM);  // the reporting thread must see it
        return;
    }
    if (escape_armed) siglongjmp(escape, 2);
    raise_default(reporting_signal, nullptr);
}

void start_time_limit() {
    struct sigaction action {};
    action.sa_handler = on_time_limit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(report_time_limit_s);
}

void tell_report_failed() {
    static const char text[] =
        "\a\a(fatal signal: the crash report cannot be written to coredump.txt in the "
        "working directory)\n";
    crash::write_all(STDERR_FILENO, text, sizeof(text) - 1);
}

void write_report(int fd, const crash::fault& what) {
    escape_armed = 1;
    const int jumped = sigsetjmp(escape, 1);
    if (jumped == 0) {
        writer.begin(fd, what);
        writer.write_frames(true);
    } else {
        writer.cut_short(jumped == 2 ? "the time limit ran out" : "a second fault while it was written");
        writer.write_frames(false);
    }
    escape_armed = 0;
    writer.finish();
}

void on_fault(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const long self = this_thread();
    long expected = 0;
    if (!reporting_thread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault inside the report: finish it without what failed.
            if (escape_armed) siglongjmp(escape, 1);
            raise_default(signal, info);
            return;
        }
        // Another thread reports; the process ends when it is done.
        for (;;) {
            timespec nap{0, waiting_thread_nap_ns};
            nanosleep(&nap, nullptr);
        }
    }
    reporting_signal = signal;
    start_time_limit();
    const int fd = open("coredump.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        tell_report_failed();
    } else {
        write_report(fd, crash::fault{signal, info, context, self});
        close(fd);
    }
    alarm(0);
    errno = saved_errno;
    raise_default(signal, info);
}

void install_handlers() {
    machine.prepare();
    crash::prepare_stack_walk();
    for (int signal : fault_signals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        const bool default_action = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        if (!default_action) continue;
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        sigemptyset(&action.sa_mask);
        // SA_NODEFER: a fault inside the report comes back here and is caught.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void install_crash_handler() {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    give_thread_alternate_stack();
}

}  // namespace mirn
