#include "core/crash_report.h"

#include <ucontext.h>

#include <cstring>
#include <ctime>

#include "core/crash_codes.h"
#include "core/crash_stack.h"
#include "core/crash_symbols.h"

namespace mirn::crash {
namespace {

// The registers of the interrupted code that the report names.
struct registers {
    std::uintptr_t pc = 0;
    std::uintptr_t sp = 0;
    std::uintptr_t code_segment = 0;
    unsigned access = 0;  // for a memory fault: 0 read, 1 write, 8 instruction fetch
};

registers read_registers(void* context) {
    registers r;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    r.code_segment = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_CSGSFS]) & 0xffff;
    const auto error = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ERR]);
    r.access = (error & 0x10) != 0 ? 8 : (error & 0x2) != 0 ? 1 : 0;
#else
    (void)uc;  // other machines: the stack walk still gives the program counter
#endif
    return r;
}

// A fault this close to the stack pointer ran into the end of the stack.
constexpr std::uintptr_t stack_overflow_reach = 64 * 1024;

bool near(std::uintptr_t address, std::uintptr_t sp) {
    return address + stack_overflow_reach >= sp && address <= sp + stack_overflow_reach;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The record's fifteen parameter words: for memory faults the access kind
// and the address first (as the report's readers expect), then for every
// fault the signal, its code, its errno and, when a process sent it, the
// sender's pid.
void parameter_words(const fault& what, unsigned access, std::uint64_t* words) {
    const bool memory = what.signal == SIGSEGV || what.signal == SIGBUS;
    words[0] = memory ? access : 0;
    // si_addr is only set by the processor; a sent signal shares its room with the sender.
    words[1] = what.info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(what.info->si_addr) : 0;
    words[2] = static_cast<std::uint64_t>(what.signal);
    words[3] = static_cast<std::uint32_t>(what.info->si_code);
    words[4] = static_cast<std::uint32_t>(what.info->si_errno);
    words[5] = what.info->si_code <= 0 ? static_cast<std::uint32_t>(what.info->si_pid) : 0;
}

}  // namespace

void report_writer::begin(int fd, const fault& what) {
    out_.attach(fd);
    frame_count_ = 0;
    frames_written_ = 0;
    const registers interrupted = read_registers(what.context);
    code_segment_ = interrupted.code_segment;
    const auto fault_address = reinterpret_cast<std::uintptr_t>(what.info->si_addr);
    const std::uint32_t code =
        exception_code(what.signal, what.info->si_code,
                       what.signal == SIGSEGV && interrupted.sp != 0 && near(fault_address, interrupted.sp));
    write_header(what, code);

    std::uintptr_t pcs[max_frames];
    frame_count_ = walk_stack(what.context, pcs, max_frames);
    addresses_[0] = interrupted.pc != 0 ? interrupted.pc : (frame_count_ > 0 ? pcs[0] : 0);
    for (std::size_t i = 0; i < frame_count_; ++i) addresses_[1 + i] = pcs[i];
    locate_modules(addresses_, 1 + frame_count_, places_);

    write_record(what, code);
    if (frame_count_ > 0) {
        out_.text("\nStack Dump:\n");
    }
    out_.flush();
}

void report_writer::write_header(const fault& what, std::uint32_t code) {
    if (machine_.program_path[0] != '\0') out_.text("\nFile: ").text(machine_.program_path);
    out_.text("--start dump--\n");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char time_text[32];
    format_ctime(now.tv_sec, machine_.utc_offset, time_text);
    out_.text("\nEXCEPTION code: ").hex(code);
    out_.text(" thread ").decimal(static_cast<std::uint64_t>(what.thread));
    out_.text(", time is ").text(time_text);
    out_.text("Number of Processors: ").signed_decimal(machine_.processors);
    out_.text(" Processor Type: ").signed_decimal(machine_.processor_type).text("\n");
    // The system line: the kernel's name, its version as major.minor (four
    // digits) and patch level as the build number, then its full release,
    // version and machine texts.
    out_.text(machine_.system_name[0] != '\0' ? machine_.system_name : "Unknown");
    out_.text(" OS: Version ").signed_decimal(machine_.version_major).character('.');
    out_.decimal(static_cast<std::uint64_t>(machine_.version_minor), 4);
    out_.text(" Build Number ").signed_decimal(machine_.build_number);
    out_.character(' ').text(machine_.system_text).text("\n");
    write_memory_lines(out_);
    out_.flush();
}

void report_writer::write_record(const fault& what, std::uint32_t code) {
    out_.text("\nEXCEPTION Record 1: addr ").hex(addresses_[0]);
    out_.text(" code ").hex(code);
    out_.text(", flags ").hex(static_cast<std::uint32_t>(what.info->si_code));
    out_.text(", info ").hex(reinterpret_cast<std::uintptr_t>(what.info));
    out_.flush();
    const module_place& place = places_[0];
    if (place.base != 0) {
        out_.text("\nModule (").hex(place.section).character(':').hex(place.section_offset);
        out_.text(") (").text(place.path).text(")");
    }
    std::uint64_t words[15] = {};
    parameter_words(what, read_registers(what.context).access, words);
    for (int i = 0; i < 15; ++i) {
        if (i % 4 == 0) out_.text("\n");
        out_.character('[').decimal(static_cast<std::uint64_t>(i), 2).text("]: ");
        out_.hex(words[i], 8, true).character(' ');
    }
    out_.flush();
}

void report_writer::write_frame_start(std::size_t index) {
    const module_place& place = places_[1 + index];
    out_.hex(code_segment_, 4, true).character(':').hex(addresses_[1 + index], 8, true);
    out_.character(' ').text(base_name(place.path));
}

void report_writer::write_frames(bool names) {
    symbol_table symbols;
    const bool have_symbols = names && symbols.open();
    while (frames_written_ < frame_count_) {
        // Counted before it is written: a frame cut short is not written again.
        const std::size_t i = frames_written_++;
        const module_place& place = places_[1 + i];
        if (place.base == 0) break;  // code outside every mapped file
        write_frame_start(i);
        const std::uintptr_t pc = addresses_[1 + i];
        // A caller's frame holds the return address: its call is one byte back.
        const std::uintptr_t lookup = i == 0 ? pc : pc - 1;
        std::uint64_t displacement = 0;
        const char* name = have_symbols ? symbols.function_name(lookup, displacement) : nullptr;
        if (name != nullptr) {
            out_.character(' ').text(name);
            if (std::strchr(name, '(') == nullptr) out_.text("()");
            out_.text(" + 0x").hex(displacement + (pc - lookup));
        } else {
            out_.text(" no symbol : 0x").hex(pc - place.base);
            out_.text(" (0x").hex(place.base).text(")");
        }
        int line = 0;
        const char* file = have_symbols ? symbols.source_line(lookup, line) : nullptr;
        if (file != nullptr) out_.text(" file ").text(file).character(':').signed_decimal(line);
        out_.text("\n");
        out_.flush();
    }
}

void report_writer::cut_short(const char* why) {
    if (!out_.at_line_start()) out_.text("\n");
    out_.text("(the report was cut short: ").text(why).text(")\n");
    out_.flush();
}

void report_writer::finish() {
    if (!out_.at_line_start()) out_.text("\n");
    out_.text("--end dump--\n");
    out_.flush();
}

}  // namespace mirn::crash
