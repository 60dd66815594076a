// The crash report as a crashing program writes it: the helper program
// installs the handler and faults in a child process (with the sanitizers'
// own fault handlers off), and the tests read its coredump.txt and exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "util_test_support.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Matches may overlap, because the next search starts one character after the last hit.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The line of the helper's source that holds `marker`, from 1.
int source_line_of(const std::string& marker) {
    // The expected source line is looked up at test time, so edits to crash_helper.cpp that move a
    // marked line do not break the tests.
    const std::vector<std::string> lines = lines_of(read_file(QOR_CRASH_HELPER_SOURCE));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(marker) != std::string::npos) return static_cast<int>(i + 1);
    }
    ADD_FAILURE() << "no line with " << marker;
    // The 0 gives a place that no frame names, so the check that uses it fails as well.
    return 0;
}

enum class folder_kind { plain, deleted };

// The folder the helper runs in: "work" in the scratch directory, which also
// takes the helper's standard output and error beside it.
std::string work_folder(const qor_test::scratch_directory& dir) {
    const std::string folder = dir / "work";
    // create_directory does nothing when the folder already exists, so the same scratch directory
    // can be run in twice, as TwoRunsAppendTwoReports does.
    std::filesystem::create_directory(folder);
    return folder;
}

struct helper_run {
    int status = 0;
    std::string output;
    std::string error;
};

struct helper_options {
    std::string binary = QOR_CRASH_HELPER;
    folder_kind kind = folder_kind::plain;
    std::string extra_environment;  // one more NAME=VALUE, if not empty
};

// Runs the helper with `arguments` in `folder` (removed after the change into
// it, for `deleted`) and waits for its end.
helper_run run_helper(const std::vector<std::string>& arguments, const std::string& folder,
                      const helper_options& options = {}) {
    const folder_kind kind = options.kind;
    // The output files sit beside the folder rather than in it, so the folder holds only what the
    // helper writes and is still empty for the rmdir of a deleted run.
    const std::string output_path = folder + ".out";
    const std::string error_path = folder + ".err";
    std::vector<std::string> words{options.binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, which stays unchanged and alive until execve.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The sanitizers keep their hands off the faults; the report is the handler's.
    std::vector<std::string> environment{
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0",
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1", "PATH=/usr/bin:/bin"};
    // The child gets only this environment, not the test's own.
    if (!options.extra_environment.empty()) environment.push_back(options.extra_environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Both files are opened before the chdir, so their paths resolve as they do in the parent.
        const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(120);
        // The child goes on inside the removed folder, where nothing new can be created, so the
        // report has nowhere to go.
        if (kind == folder_kind::deleted && rmdir(folder.c_str()) != 0) _exit(121);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; exit codes 120 to 122 tell which setup step stopped the
        // child, and ended_by shows the raw status.
        _exit(122);
    }
    helper_run run;
    EXPECT_GT(pid, 0);
    // When fork fails, status stays 0, a normal exit that ended_by rejects.
    if (pid > 0) waitpid(pid, &run.status, 0);
    run.output = read_file(output_path);
    run.error = read_file(error_path);
    return run;
}

// Whether the run ended by `signal` itself (not by an exit code).
::testing::AssertionResult ended_by(const helper_run& run, int signal) {
    // Any exit code fails here, even one that names the signal, because only a death by the signal
    // itself counts.
    if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << run.status << ", standard error:\n" << run.error;
}

// The frame lines of a report (after "Stack Dump:").
std::vector<std::string> frame_lines(const std::string& report) {
    std::vector<std::string> frames;
    bool in_dump = false;
    for (const std::string& line : lines_of(report)) {
        // The end marker is checked first and the flag is set after the push, so neither "Stack
        // Dump:" nor "--end dump--" lands among the frames.
        if (line == "--end dump--") break;
        if (in_dump) frames.push_back(line);
        if (line == "Stack Dump:") in_dump = true;
    }
    return frames;
}

// The layout every report has, whatever the fault.
void expect_report_layout(const std::string& report, const std::string& code, const std::string& thread,
                          const std::string& binary = QOR_CRASH_HELPER) {
    // The header runs straight into the start marker, with no line break between the binary's path
    // and "--start dump--".
    EXPECT_TRUE(report.starts_with("\nFile: " + binary + "--start dump--\n")) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(
        "\nEXCEPTION code: " + code + " thread " + thread +
        ", time is (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nNumber of Processors: [1-9][0-9]* Processor Type: [0-9]+\n")));
    EXPECT_TRUE(std::regex_search(report, std::regex("\nLinux OS: Version [0-9]+\\.[0-9]{4} Build Number [0-9]+ \\S")));
    EXPECT_TRUE(std::regex_search(report, std::regex(
        "\nCurrent Memory Load: [0-9]{1,3}% Total Physical Memory: [1-9][0-9]* bytes Available Physical Memory: "
        "[0-9]+ bytes\nTotal Virtual Memory: [1-9][0-9]* bytes Available Virtual Memory: [1-9][0-9]* bytes\n")));
    // The record gives an address, the module's range and path, then fifteen words [00] to [14] of
    // at least eight upper-case hex digits, the first four on one line; the words from [04] to
    // [14] are matched loosely.
    EXPECT_TRUE(std::regex_search(report, std::regex(
        "\nEXCEPTION Record 1: addr [0-9a-f]+ code " + code + ", flags [0-9a-f]+, info [0-9a-f]+\n"
        "Module \\([0-9a-f]+:[0-9a-f]+\\) \\(/[^)]+\\)"
        "\n\\[00\\]: [0-9A-F]{8,} \\[01\\]: [0-9A-F]{8,} \\[02\\]: [0-9A-F]{8,} \\[03\\]: [0-9A-F]{8,} "
        "\n\\[04\\]: (.|\n)*\\[14\\]: [0-9A-F]{8,} \nStack Dump:\n")))
        << report;
    EXPECT_TRUE(report.ends_with("--end dump--\n"));
    // Each frame line is four hex digits, a colon and eight or more hex digits, then the module
    // name. After that comes either a function with its arguments and offset or "no symbol" with
    // two hex numbers, and optionally a trailing file and line.
    for (const std::string& frame : frame_lines(report)) {
        // The notice of a cut-short report has its own form and is checked by the lookup failure
        // tests.
        if (frame.starts_with("(the report was cut short: ")) continue;
        EXPECT_TRUE(std::regex_search(frame, std::regex("^[0-9A-F]{4}:[0-9A-F]{8,} \\S+ ("
                                                        "\\S.*\\(.*\\) \\+ 0x[0-9a-f]+|"
                                                        "no symbol : 0x[0-9a-f]+ \\(0x[0-9a-f]+\\))"
                                                        "( file \\S+:[0-9]+)?$")))
            << frame;
    }
}

struct fault_case {
    const char* scenario;
    int signal;
    const char* code;
    const char* function;  // the function of the first frame
    const char* marker;    // the source line of the fault, or null when it may vary
    const char* caller;    // a function further down the stack
};

// Lets gtest print a case by its scenario name instead of its bytes.
void PrintTo(const fault_case& c, std::ostream* out) { *out << c.scenario; }

class CrashReportFault : public ::testing::TestWithParam<fault_case> {};

// Each fault scenario must leave one complete report whose first frame names the faulting function
// and source line, and the program must still die by the scenario's own signal.
TEST_P(CrashReportFault, ReportNamesTheFaultAndEndsByTheSignal) {
    const fault_case& c = GetParam();
    qor_test::scratch_directory dir("crash");
    const helper_run run = run_helper({c.scenario}, work_folder(dir));
    EXPECT_TRUE(ended_by(run, c.signal));
    const std::string report = read_file(dir / "work/coredump.txt");
    // Exactly one of each marker shows that a single report was written for the single fault.
    EXPECT_EQ(count_of(report, "--start dump--"), 1U) << report;
    EXPECT_EQ(count_of(report, "--end dump--"), 1U);
    std::smatch thread;
    ASSERT_TRUE(std::regex_search(run.output, thread, std::regex("thread ([0-9]+)"))) << run.output;
    expect_report_layout(report, c.code, thread[1]);
    // The record's module is the helper, whose code faulted.
    EXPECT_NE(report.find(") (" + std::string(QOR_CRASH_HELPER) + ")"), std::string::npos);

    const std::vector<std::string> frames = frame_lines(report);
    // At least three frames, so that the first frame and a caller further down can both be
    // checked.
    ASSERT_GE(frames.size(), 3U) << report;
    EXPECT_NE(frames[0].find(" qor_crash_helper "), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find(c.function), std::string::npos) << frames[0];
    // For example, for "null-write" the place is "crash_helper.cpp:" followed by the line holding
    // "fault: null write"; with a null marker only the file name is checked.
    const std::string place = c.marker != nullptr
        ? "crash_helper.cpp:" + std::to_string(source_line_of(c.marker))
        : "crash_helper.cpp:";
    EXPECT_NE(frames[0].find(place), std::string::npos) << frames[0] << "\nexpected " << place;
    bool caller_seen = false;
    // The caller may sit at any depth, so every frame is searched.
    for (const std::string& frame : frames) caller_seen = caller_seen || frame.find(c.caller) != std::string::npos;
    EXPECT_TRUE(caller_seen) << c.caller << " not among the frames:\n" << report;
    // The frame list is bounded however deep the stack is, and the recursion case reaches the
    // bound.
    EXPECT_LE(frames.size(), 20U);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashReportFault,
    ::testing::Values(
        fault_case{"null-write", SIGSEGV, "c0000005", "write_through_null()", "fault: null write", "main"},
        fault_case{"divide-by-zero", SIGFPE, "c0000094", "divide_by_zero(int)", "fault: division by zero", "main"},
        fault_case{"illegal-instruction", SIGILL, "c000001d", "illegal_instruction()", "fault: illegal instruction", "main"},
        // The recursion fills all 20 frames that a report holds.
        fault_case{"stack-overflow-on-thread", SIGSEGV, "c00000fd", "recurse(int)", nullptr, "recurse(int) + 0x"}),
    [](const ::testing::TestParamInfo<fault_case>& info) {
        // Test names may not contain "-", so "null-write" becomes "nullwrite".
        std::string name = info.param.scenario;
        std::erase(name, '-');
        return name;
    });

TEST(CrashReport, FrameInALibraryWithoutSymbolsIsGivenByOffsetAndTheWalkGoesOn) {
    qor_test::scratch_directory dir("crash");
    const helper_run run = run_helper({"stripped-library", QOR_CRASH_STRIPPED_LIBRARY}, work_folder(dir));
    EXPECT_TRUE(ended_by(run, SIGSEGV));
    const std::string report = read_file(dir / "work/coredump.txt");
    const std::vector<std::string> frames = frame_lines(report);
    const std::regex unnamed("^[0-9A-F]{4}:([0-9A-F]+) libqor_crash_stripped\\.so no symbol : 0x([0-9a-f]+) \\(0x([0-9a-f]+)\\)$");
    // frames.size() stands for not found, so only the first unnamed frame is recorded and checked.
    std::size_t unnamed_at = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::smatch parts;
        if (unnamed_at == frames.size() && std::regex_match(frames[i], parts, unnamed)) {
            unnamed_at = i;
            // The offset is from the library's base to the frame's address.
            EXPECT_EQ(std::stoull(parts[1], nullptr, 16),
                      std::stoull(parts[2], nullptr, 16) + std::stoull(parts[3], nullptr, 16));
        }
    }
    ASSERT_LT(unnamed_at, frames.size()) << report;
    EXPECT_NE(frames[0].find("write_through_null()"), std::string::npos) << report;
    // The exported function still has its dynamic symbol; the walk goes on
    // through the library's unwind table into the helper.
    bool exported_seen = false;
    bool caller_seen = false;
    // Only frames after the unnamed one count, so the exported function and the helper's caller
    // must lie further down the stack than it.
    for (std::size_t i = unnamed_at + 1; i < frames.size(); ++i) {
        exported_seen = exported_seen || frames[i].find("qor_crash_pass_through() + 0x") != std::string::npos;
        caller_seen = caller_seen || frames[i].find("through_stripped_library(char const*)") != std::string::npos;
    }
    EXPECT_TRUE(exported_seen) << report;
    EXPECT_TRUE(caller_seen) << report;
}

TEST(CrashReport, TwoRunsAppendTwoReports) {
    qor_test::scratch_directory dir("crash");
    const helper_run first = run_helper({"null-write"}, work_folder(dir));
    // The first report is read before the second run, so the check below shows that the second run
    // appended to the file rather than rewriting it.
    const std::string after_first = read_file(dir / "work/coredump.txt");
    const helper_run second = run_helper({"divide-by-zero"}, work_folder(dir));
    EXPECT_TRUE(ended_by(first, SIGSEGV));
    EXPECT_TRUE(ended_by(second, SIGFPE));
    const std::string both = read_file(dir / "work/coredump.txt");
    ASSERT_TRUE(both.starts_with(after_first));
    EXPECT_EQ(count_of(both, "--start dump--"), 2U);
    EXPECT_EQ(count_of(both, "--end dump--"), 2U);
    // The second report, which starts exactly where the first one ended.
    const std::string later = both.substr(after_first.size());
    EXPECT_NE(after_first.find("EXCEPTION code: c0000005"), std::string::npos);
    EXPECT_NE(later.find("EXCEPTION code: c0000094"), std::string::npos);
    EXPECT_TRUE(later.starts_with("\nFile: "));
}

TEST(CrashReport, TwoThreadsFaultingAtOnceGiveOneWholeReport) {
    qor_test::scratch_directory dir("crash");
    const helper_run run = run_helper({"two-threads"}, work_folder(dir));
    EXPECT_TRUE(ended_by(run, SIGSEGV));
    const std::string report = read_file(dir / "work/coredump.txt");
    // The two threads fault at the same time, yet only one set of markers and one frame list may
    // appear.
    EXPECT_EQ(count_of(report, "--start dump--"), 1U) << report;
    EXPECT_EQ(count_of(report, "--end dump--"), 1U) << report;
    EXPECT_EQ(count_of(report, "Stack Dump:"), 1U) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nEXCEPTION code: c0000005 thread [0-9]+, time is ")));
    const std::vector<std::string> frames = frame_lines(report);
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames[0].find("write_through_null()"), std::string::npos) << report;
}

TEST(CrashReport, WithoutAWritableReportTheProgramStillEndsByItsSignal) {
    {
        qor_test::scratch_directory dir("crash");
        const std::string folder = work_folder(dir);
        // A directory in the report's place means coredump.txt cannot be opened as a file, and the
        // check below shows nothing was put inside it.
        std::filesystem::create_directory(folder + "/coredump.txt");
        const helper_run run = run_helper({"null-write"}, folder);
        EXPECT_TRUE(ended_by(run, SIGSEGV));
        EXPECT_NE(run.error.find("the crash report cannot be written to coredump.txt"), std::string::npos) << run.error;
        EXPECT_TRUE(std::filesystem::is_empty(folder + "/coredump.txt"));
    }
    {
        qor_test::scratch_directory dir("crash");
        const std::string gone = dir / "gone";
        std::filesystem::create_directory(gone);
        // Same message from a different cause: the working directory no longer exists.
        const helper_run run = run_helper({"divide-by-zero"}, gone, {.binary = QOR_CRASH_HELPER, .kind = folder_kind::deleted, .extra_environment = ""});
        EXPECT_TRUE(ended_by(run, SIGFPE));
        EXPECT_NE(run.error.find("the crash report cannot be written to coredump.txt"), std::string::npos) << run.error;
        // Nothing, not even the report, brought the removed folder back.
        EXPECT_FALSE(std::filesystem::exists(gone));
    }
}

struct lookup_failure {
    const char* how;
    const char* why;
};

void PrintTo(const lookup_failure& f, std::ostream* out) { *out << f.how; }

class CrashReportLookupFailure : public ::testing::TestWithParam<lookup_failure> {};

// The names come last: when their lookup faults or hangs (until the report's
// time limit), everything before them is written, the frames follow without
// names, and the report and the program end as always.
TEST_P(CrashReportLookupFailure, FramesFollowWithoutNamesAndTheReportEnds) {
    qor_test::scratch_directory dir("crash");
    // This helper is linked with the failing dwfl_linux_proc_report, which the extra variable
    // tells to fault or to hang.
    const helper_run run = run_helper({"null-write"}, work_folder(dir),
                                      {.binary = QOR_CRASH_HELPER_FAILING_LOOKUP,
                                       .kind = folder_kind::plain,
                                       .extra_environment = std::string("QOR_CRASH_LOOKUP=") + GetParam().how});
    EXPECT_TRUE(ended_by(run, SIGSEGV));
    const std::string report = read_file(dir / "work/coredump.txt");
    std::smatch thread;
    ASSERT_TRUE(std::regex_search(run.output, thread, std::regex("thread ([0-9]+)"))) << run.output;
    // The header, record and memory lines that come before the names are still written in full.
    expect_report_layout(report, "c0000005", thread[1], QOR_CRASH_HELPER_FAILING_LOOKUP);
    EXPECT_EQ(count_of(report, "--end dump--"), 1U);
    const std::vector<std::string> frames = frame_lines(report);
    ASSERT_GE(frames.size(), 3U) << report;
    // The notice takes the first frame's place and gives the reason for the cut.
    EXPECT_EQ(frames[0], std::string("(the report was cut short: ") + GetParam().why + ")") << report;
    // Every frame after the notice carries an offset instead of a name.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_NE(frames[i].find(" no symbol : 0x"), std::string::npos) << frames[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Lookups, CrashReportLookupFailure,
                         ::testing::Values(lookup_failure{"fault", "a second fault while it was written"},
                                           lookup_failure{"hang", "the time limit ran out"}),
                         [](const ::testing::TestParamInfo<lookup_failure>& info) {
                             // The suite's cases are named "fault" and "hang".
                             return std::string(info.param.how);
                         });

}  // namespace
