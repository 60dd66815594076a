// The crash report's signal-safe pieces: number and time formatting, the
// exception codes, and the reading of the process's memory map.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "core/crash_codes.h"
#include "core/crash_machine.h"
#include "core/crash_modules.h"
#include "core/crash_text.h"
#include "util_test_support.h"

namespace {

using namespace mirn::crash;

// What a report_text writes, read back through a pipe.
template <typename Build>
std::string written(Build build) {
    // Nothing reads the pipe while `build` runs, so all the text it writes must fit in the pipe's
    // buffer, or the write blocks.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    {
        // The inner scope ends the report_text before the write end is closed, so any text it
        // still holds is expected to be in the pipe by the time reading starts.
        report_text out(ends[1]);
        build(out);
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    // read returns 0 at end of file, which comes only because the write end was closed above, and
    // it returns -1 on error; either one ends the loop.
    for (ssize_t got; (got = read(ends[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    return text;
}

// With one argument, hex writes lower-case digits with no padding. A width and true give upper
// case and zero padding up to that many digits, but never cut a wider value: 0x7f12ab34cd56 with
// width 8 still gives all 12 digits. decimal pads with zeros in the same way, so 7 with width 2 is
// "07". The largest 64-bit value comes out whole.
TEST(CrashText, NumbersAreWrittenAsTheReportsFormatsAsk) {
    EXPECT_EQ(written([](report_text& out) { out.hex(0xc0000005); }), "c0000005");
    EXPECT_EQ(written([](report_text& out) { out.hex(0x33, 4, true); }), "0033");
    EXPECT_EQ(written([](report_text& out) { out.hex(0, 8, true); }), "00000000");
    EXPECT_EQ(written([](report_text& out) { out.hex(0x7f12ab34cd56, 8, true); }), "7F12AB34CD56");
    EXPECT_EQ(written([](report_text& out) { out.hex(~std::uint64_t{0}); }), "ffffffffffffffff");
    EXPECT_EQ(written([](report_text& out) { out.decimal(7, 2); }), "07");
    EXPECT_EQ(written([](report_text& out) { out.decimal(18446744073709551615ULL); }), "18446744073709551615");
    EXPECT_EQ(written([](report_text& out) { out.signed_decimal(-42); }), "-42");
    EXPECT_EQ(written([](report_text& out) { out.decimal(1, 4); }), "0001");
}

// 5002 bytes in all, the letters a to z over and over; `text` returns the object, so calls chain.
TEST(CrashText, TextLongerThanTheBufferIsWrittenWhole) {
    std::string long_text;
    for (int i = 0; i < 5000; ++i) long_text += static_cast<char>('a' + i % 26);
    EXPECT_EQ(written([&](report_text& out) { out.text("<").text(long_text.c_str()).text(">"); }),
              "<" + long_text + ">");
}

// format_ctime takes the seconds, an offset in seconds that is added before the date is worked
// out, and the output buffer; 32 bytes holds the 25 characters of the ctime form and its
// terminator.
TEST(CrashText, TimeHasTheFormOfCtime) {
    // Compared with the C library's own form for UTC, over leap days, the
    // epoch, a century that is not a leap year, and today.
    const std::int64_t times[] = {0, 951782400, 951868799, 1709164800, 4107542399, 4107542400,
                                  1797154725, static_cast<std::int64_t>(std::time(nullptr))};
    for (const std::int64_t seconds : times) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char expected[64];
        asctime_r(&utc, expected);
        char got[32];
        format_ctime(seconds, 0, got);
        EXPECT_STREQ(got, expected) << seconds;
    }
    char shifted[32];
    // 3600 + 1800 = 5400 seconds after the epoch is 01:30:00 on the first day; an offset of -60
    // goes back one minute, across the year boundary.
    format_ctime(0, 3600 + 1800, shifted);
    EXPECT_STREQ(shifted, "Thu Jan  1 01:30:00 1970\n");
    format_ctime(0, -60, shifted);
    EXPECT_STREQ(shifted, "Wed Dec 31 23:59:00 1969\n");
}

// Each row gives a signal, its si_code and whether the fault address lay near the stack. Only
// SIGSEGV with the near flag gets a code of its own, apart from the plain segmentation code. Bus
// alignment errors differ from the other bus errors, and a signal with no fault mapped, such as
// SIGTERM, gives 0.
TEST(CrashCodes, SignalsMapToTheExceptionCodesOfTheSameFault) {
    struct row {
        int signal;
        int code;
        bool near_stack;
        std::uint32_t expected;
    };
    const row rows[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, false, 0xC0000005},
        {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},  {SIGBUS, BUS_ADRERR, false, 0xC0000006},
        {SIGBUS, BUS_OBJERR, false, 0xC0000006},   {SIGBUS, BUS_ADRALN, false, 0x80000002},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094},   {SIGFPE, FPE_INTOVF, false, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E},   {SIGFPE, FPE_FLTOVF, false, 0xC0000091},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093},   {SIGFPE, FPE_FLTRES, false, 0xC000008F},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090},   {SIGFPE, FPE_FLTSUB, false, 0xC000008C},
        {SIGILL, ILL_ILLOPC, false, 0xC000001D},   {SIGILL, ILL_ILLOPN, false, 0xC000001D},
        {SIGILL, ILL_PRVOPC, false, 0xC0000096},   {SIGILL, ILL_PRVREG, false, 0xC0000096},
        {SIGTERM, 0, false, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(exception_code(r.signal, r.code, r.near_stack), r.expected) << r.signal << "/" << r.code;
    }
}

// The lines have the form of /proc/<pid>/maps lines. The path is all the text after the inode
// column, spaces and " (deleted)" included, and it is empty when that column is absent. A range
// whose end lies below its start, a start that is not hex, a missing range and an empty line are
// all rejected.
TEST(CrashModules, MapLinesAreTakenApart) {
    struct row {
        const char* line;
        bool ok;
        std::uintptr_t start;
        std::uintptr_t end;
        const char* path;
    };
    const row rows[] = {
        {"55d0c8a00000-55d0c8a21000 r--p 00000000 08:01 1234   /usr/bin/qor glint (deleted)", true,
         0x55d0c8a00000, 0x55d0c8a21000, "/usr/bin/qor glint (deleted)"},
        {"7ffd1a2b3000-7ffd1a2d4000 rw-p 00000000 00:00 0                          [stack]", true,
         0x7ffd1a2b3000, 0x7ffd1a2d4000, "[stack]"},
        {"7f0000000000-7f0000001000 ---p 00000000 00:00 0", true, 0x7f0000000000, 0x7f0000001000, ""},
        {"7f0000001000-7f0000000000 ---p 00000000 00:00 0", false, 0, 0, ""},
        {"zz-7f0000000000 ---p 00000000 00:00 0", false, 0, 0, ""},
        {"7f0000000000 ---p", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const row& r : rows) {
        map_line line;
        const std::string text = r.line;
        ASSERT_EQ(parse_map_line(text.data(), text.size(), line), r.ok) << r.line;
        if (!r.ok) continue;
        EXPECT_EQ(line.start, r.start);
        EXPECT_EQ(line.end, r.end);
        // The path comes back as a pointer and a length into the line, so it is compared through
        // std::string(path, length).
        EXPECT_EQ(std::string(line.path, line.path_length), r.path);
    }
}

// Its address lies in the program's own code, so it must be placed in the executable's mapping.
int a_function_of_this_program() { return 1; }

TEST(CrashModules, AddressesAreFoundInTheirModules) {
    char program[1024] = {};
    // readlink writes no terminator; the zeroed buffer and size - 1 keep one in place for the
    // string compare below.
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof(program) - 1), 0);
    const auto code = reinterpret_cast<std::uintptr_t>(&a_function_of_this_program);
    const auto library_code = reinterpret_cast<std::uintptr_t>(&getpid);
    int on_heap_or_stack = 0;
    // The addresses are this program's code, libc's getpid, a local on this thread's stack, and 0,
    // which lies in no mapping.
    const std::uintptr_t addresses[] = {code, library_code, reinterpret_cast<std::uintptr_t>(&on_heap_or_stack), 0};
    module_place places[4];
    ASSERT_TRUE(locate_modules(addresses, 4, places));
    EXPECT_STREQ(places[0].path, program);
    EXPECT_GE(places[0].section, 1U);
    EXPECT_LT(places[0].base, code);
    // The offset inside the section can be at most the address's distance from the module base.
    EXPECT_LT(places[0].section_offset, code - places[0].base + 1);
    EXPECT_NE(std::string(places[1].path).find("libc.so"), std::string::npos) << places[1].path;
    EXPECT_STREQ(places[2].path, "[stack]");
    // An address in no module comes back with base 0 and an empty path.
    EXPECT_EQ(places[3].base, 0U);
    EXPECT_STREQ(places[3].path, "");
}

// proc_value finds the key, skips the spaces after it and reads the number. A key whose value is
// not a number, or a key that is absent, gives -1.
TEST(CrashMachine, ProcValuesAreReadByKey) {
    const char* text = "MemTotal:       16314264 kB\nMemFree:  1 kB\nMemAvailable:   9000000 kB\nBad: x\n";
    EXPECT_EQ(proc_value(text, "MemTotal:"), 16314264);
    EXPECT_EQ(proc_value(text, "MemAvailable:"), 9000000);
    EXPECT_EQ(proc_value(text, "MemFree:"), 1);
    EXPECT_EQ(proc_value(text, "Bad:"), -1);
    EXPECT_EQ(proc_value(text, "Swap:"), -1);
}

}  // namespace
