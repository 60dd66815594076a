// A library that the crash report tests build without frame pointers and
// strip of its symbol table: its inner frame has no name anywhere (it is not
// exported either), its unwind table stays, so a stack walk goes through it.

namespace {

__attribute__((noinline)) void inner_step(void (*callback)()) {
    callback();
    asm volatile("" ::: "memory");  // no tail call: this frame stays on the stack
}

}  // namespace

extern "C" __attribute__((visibility("default"), noinline)) void qor_crash_pass_through(void (*callback)()) {
    inner_step(callback);
    asm volatile("" ::: "memory");
}
