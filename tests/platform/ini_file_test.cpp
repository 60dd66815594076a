/*
 * Tests the INI reader sys::ini_file together with three helpers: leading_integer, find_data_file
 * and the program path functions. Most cases parse in-memory text with ini_file::parse. Only
 * loading, data-file lookup and the program path touch the file system, through a
 * scratch_directory. The expectations pin down trimming, quote removal, case-insensitive names and
 * atoi-like integers with clamping. They also fix how damaged lines are reported by line number
 * while the rest of the file still loads.
 */
#include "platform/sys/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/data_file.h"
#include "platform/sys/leading_integer.h"
#include "platform/sys/program_file.h"
#include "tests/core/util_test_support.h"

namespace {

using sys::ini_file;
using sys::ini_problem;

using qor_test::scratch_directory;

// Writes the bytes unchanged in binary mode and returns the full path for the reader under test.
std::string write_file(const scratch_directory& folder, const std::string& name,
                       const std::string& bytes) {
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Each line tests one rule: blanks around names and values, quote pairs, a mismatched pair, a
// semicolon inside a value, an empty value, integer edge cases, a '#' comment and a padded section
// header.
const char* const sample =
    "; the relay\n"
    "[QORClientGlim]\n"
    "ProxyHost = relay.example:7615 \n"
    "  UseSSL=TRUE\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Unbalanced=\"x'\n"
    "Inline=a ; not a comment\n"
    "Empty=\n"
    "Port=7615\n"
    "Negative=-12abc\n"
    "Huge=99999999999999999999\n"
    "Words=abc\n"
    "# another comment\n"
    "[ QORDeskGlim ]\n"
    "ProxyHost=desk.example\n";

TEST(IniFile, ReadsValuesTrimmedWithQuotesRemovedAndCaseInsensitiveNames) {
    const ini_file file = ini_file::parse(sample);
    // Every line of the sample is valid, including both comment lines.
    EXPECT_TRUE(file.problems().empty());
    // Names match regardless of case and surrounding blanks. Values lose their outer blanks and
    // one matching quote pair, a mismatched pair stays, and a ';' after '=' belongs to the value.
    // A missing key or section yields the default.
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"QORClientGlim", "ProxyHost", "relay.example:7615"},
        {"qorclientglim", "PROXYHOST", "relay.example:7615"},
        {"QORClientGlim", " UseSSL ", "TRUE"},
        {"QORClientGlim", "Quoted", "  spaced  "},
        {"QORClientGlim", "Single", "x"},
        {"QORClientGlim", "Unbalanced", "\"x'"},
        {"QORClientGlim", "Inline", "a ; not a comment"},
        {"QORClientGlim", "Empty", ""},
        {"QORDeskGlim", "ProxyHost", "desk.example"},
        {"QORDeskGlim", "UseSSL", "default"},
        {"NoSuchSection", "ProxyHost", "default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.read_string(c.section, c.key, "default"), c.expected)
            << c.section << "/" << c.key;
    }
}

TEST(IniFile, DefaultLosesItsTrailingBlanksLikeTheSystemCall) {
    const ini_file file = ini_file::parse(sample);
    // The default keeps its leading blanks but loses trailing ones: "  -1  " comes back as "  -1",
    // and an all-blank default comes back empty.
    EXPECT_EQ(file.read_string("QORClientGlim", "Missing", "  -1  "), "  -1");
    EXPECT_EQ(file.read_string("QORClientGlim", "Missing", "   "), "");
}

TEST(IniFile, ReadIntFollowsTheSystemCallAndClampsAbsurdNumbers) {
    const ini_file file = ini_file::parse(sample);
    // Digits are read up to the first other character ("-12abc" gives -12), a value with no digits
    // gives 0, overflow clamps to INT_MAX, and only an empty or missing value falls back to the
    // default 42.
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"Port", 7615}, {"Negative", -12}, {"Huge", INT_MAX}, {"Words", 0},
        {"Empty", 42},  {"Missing", 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.read_int("QORClientGlim", c.key, 42), c.expected) << c.key;
    }
}

TEST(IniFile, ListsSectionsAndKeysInFileOrderAndMergesRepeatedSections) {
    // [a] names the same section as [A], so its key joins A's list and only the first spelling is
    // listed.
    const ini_file file = ini_file::parse("[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
    EXPECT_EQ(file.section_names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(file.key_names("a"), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(file.read_string("A", "z", ""), "3");
    EXPECT_TRUE(file.has_key("A", "X"));
    EXPECT_FALSE(file.has_section("C"));
}

TEST(IniFile, DamagedLinesAreSkippedAndReportedWithTheirNumbers) {
    using namespace std::string_literals;
    const std::string text =
        "orphan=1\n"          // 1: before any section
        "[Good]\n"            // 2
        "key=first\n"         // 3
        "KEY=second\n"        // 4: repeated key
        "just words\n"        // 5: no '='
        "=value\n"            // 6: no key
        "[Broken\n"           // 7: no ']'
        "lost=1\n"            // 8: under the damaged header
        "[Good]\n"            // 9
        "nul=a\0b\n"          // 10: NUL byte
        "after=ok\r\n"s;      // 11
    const ini_file file = ini_file::parse(text);
    const std::vector<std::size_t> expected_lines = {1, 4, 5, 6, 7, 8, 10};
    ASSERT_EQ(file.problems().size(), expected_lines.size());
    for (std::size_t i = 0; i < expected_lines.size(); ++i) {
        EXPECT_EQ(file.problems()[i].line, expected_lines[i]) << file.problems()[i].what;
        EXPECT_FALSE(file.problems()[i].what.empty());
    }
    EXPECT_EQ(file.problems()[5].what, "entry under the damaged section header of line 7");
    // A repeated key keeps its first value; nothing under the broken header or on the NUL line is
    // stored.
    EXPECT_EQ(file.read_string("Good", "key", ""), "first");
    EXPECT_EQ(file.read_string("Good", "after", ""), "ok");
    EXPECT_FALSE(file.has_key("Good", "nul"));
    EXPECT_FALSE(file.has_section("Broken"));
}

TEST(IniFile, ProblemsBeyondTheKeptNumberAreCounted) {
    std::string text = "[S]\n";
    // The 120 bad lines exceed max_kept_problems: only that many are kept, problem_count still
    // counts every one, and the entry after them loads.
    for (int i = 0; i < 120; ++i) text += "junk\n";
    text += "k=v\n";
    const ini_file file = ini_file::parse(text);
    EXPECT_EQ(file.problems().size(), ini_file::max_kept_problems);
    EXPECT_EQ(file.problem_count(), 120u);
    EXPECT_EQ(file.read_string("S", "k", ""), "v");
}

TEST(IniFile, ByteOrderMarkAndCrLfLineEndsAreNotPartOfNames) {
    // Neither the UTF-8 byte order mark before the first header nor the CR of each line end may
    // become part of a section or key name.
    const ini_file file = ini_file::parse("\xEF\xBB\xBF[S]\r\nk=v\r\n");
    EXPECT_TRUE(file.problems().empty());
    EXPECT_EQ(file.read_string("S", "k", ""), "v");
}

TEST(IniFile, LoadsAFileAndTellsAMissingOneFromAnUnreadableOne) {
    scratch_directory folder("ini");
    const ini_file loaded = ini_file::load(write_file(folder, "a.ini", "[S]\nk=v\n"));
    EXPECT_TRUE(loaded.found());
    EXPECT_EQ(loaded.read_string("S", "k", ""), "v");

    // A missing file is not a problem: found() is false and every read returns the default.
    const ini_file missing = ini_file::load(folder / "missing.ini");
    EXPECT_FALSE(missing.found());
    EXPECT_TRUE(missing.problems().empty());
    EXPECT_EQ(missing.read_string("S", "k", "default"), "default");

    const ini_file directory = ini_file::load(folder.path().string());
    ASSERT_EQ(directory.problems().size(), 1u);
    EXPECT_EQ(directory.problems()[0].line, 0u);
    EXPECT_NE(directory.problems()[0].what.find("not a regular file"), std::string::npos);
}

TEST(LeadingInteger, ReadsLikeAtoiWithoutOverflow) {
    // Leading blanks and one sign are accepted, reading stops at the first non-digit, and a blank
    // after the sign gives 0. Values beyond int clamp, so "2147483648" gives INT_MAX.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"1000", 1000},          {"  -7x", -7},          {"+5", 5},
        {"", 0},                 {"abc", 0},             {"- 5", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::leading_integer(c.text), c.expected) << c.text;
}

TEST(DataFile, FindsTheExactNameFirstThenAnyLetterCase) {
    scratch_directory folder("data_file");
    const std::string english = write_file(folder, "LangEnglish.ini", "a");
    const std::string german = write_file(folder, "langdeutsch.ini", "b");
    const std::string in = folder.path().string();
    // An exact match is returned as is. "LangDeutsch.ini" finds langdeutsch.ini only through the
    // case-insensitive search, and a missing name or folder gives nullopt.
    EXPECT_EQ(sys::find_data_file(in, "LangEnglish.ini"), english);
    EXPECT_EQ(sys::find_data_file(in, "LangDeutsch.ini"), german);
    EXPECT_EQ(sys::find_data_file(in, "LangFrench.ini"), std::nullopt);
    EXPECT_EQ(sys::find_data_file(in + "/nowhere", "LangEnglish.ini"), std::nullopt);
}

TEST(ProgramFile, NamesTheRunningTestProgramAndItsFolder) {
    const std::string path = sys::program_file_path();
    // The test binary must be named qor_ini_tests for these checks to hold.
    EXPECT_EQ(std::filesystem::path(path).filename(), "qor_ini_tests");
    const std::string folder = sys::program_folder();
    // The folder ends with '/', so appending the file name gives back the full path.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + "qor_ini_tests", path);
}

}  // namespace
