#pragma once
// The crash report's text, written to an open file in steps so that a
// report that is cut short (by its time limit or a second fault) can still
// be finished: `begin` writes everything that needs no symbols and collects
// the frames, `write_frames` writes the stack dump with or without function
// names and lines, `finish` closes it. All state lives in the object, which
// is prepared before any crash; nothing here allocates except the symbol
// lookup that `write_frames(true)` makes.

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "core/crash_machine.h"
#include "core/crash_modules.h"
#include "core/crash_text.h"

namespace mirn::crash {

// What the handler received for one fault.
struct fault {
    int signal = 0;
    siginfo_t* info = nullptr;
    void* context = nullptr;  // the ucontext_t the handler received
    long thread = 0;
};

class report_writer {
public:
    static constexpr std::size_t max_frames = 20;

    explicit report_writer(const machine_facts& machine) : machine_(machine) {}
    report_writer(const report_writer&) = delete;
    report_writer& operator=(const report_writer&) = delete;

    // Header, machine, memory, the exception record with its module section
    // and parameter words; then walks the stack.
    void begin(int fd, const fault& what);
    // The stack dump from the first frame not yet written; with `names`, the
    // function names and source lines that libdw finds.
    void write_frames(bool names);
    // Ends a line that was being written and says why the report stops early.
    void cut_short(const char* why);
    // "--end dump--".
    void finish();

private:
    void write_header(const fault& what, std::uint32_t code);
    void write_record(const fault& what, std::uint32_t code);
    void write_frame_start(std::size_t index);

    const machine_facts& machine_;
    report_text out_;
    std::uintptr_t code_segment_ = 0;
    // places_[0] is the exception address, places_[1 + i] frame i.
    std::uintptr_t addresses_[1 + max_frames] = {};
    module_place places_[1 + max_frames];
    std::size_t frame_count_ = 0;
    std::size_t frames_written_ = 0;
};

}  // namespace mirn::crash
