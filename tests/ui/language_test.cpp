/*
 * These tests cover parse_language_file and language_texts. The parser turns INI-style text into
 * entries with section, key and UTF-16 value, plus numbered problems for lines it skips.
 * language_texts loads one file per named language from a folder, along with LangAll.ini, and can
 * read further files one at a time. It translates keys with or without the generic_ prefix, falls
 * back to English for empty texts, expands \n and @server@, and keeps or overwrites earlier texts
 * as asked. The fixture writes files into a scratch folder so each test starts empty.
 */
#include "ui/language.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/utf.h"
#include "tests/core/util_test_support.h"
#include "ui/language_file.h"

namespace {

using qor::ui::language_texts;
using qor::ui::parse_language_file;

// A scratch folder of language files, removed afterwards.
class LanguageFiles : public ::testing::Test {
protected:
    // Written in binary so CRLF endings, NUL and invalid bytes reach the parser unchanged; returns
    // the full path.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string folder() const { return folder_.path().string(); }

    qor_test::scratch_directory folder_{"lang"};
    language_texts texts_;
};

// Converts a parsed UTF-16 value so it can be compared with narrow literals.
std::string utf8(const std::u16string& text) { return xstd::wide_to_utf8(text); }

TEST(LanguageFile, EntriesKeepTheBlanksAroundTheirEqualsSign) {
    // Expected: the BOM and outer blanks of a line are dropped; blanks next to '=' stay in key and
    // value; only the first '=' splits; an empty value is kept; ';' and '#' lines give no entry; a
    // section header may have trailing text.
    const auto file = parse_language_file(
        "\xEF\xBB\xBF  top=level  \r\n"
        "[English]\r\n"
        "a = b\r\n"
        "url=x=y\r\n"
        "empty=\r\n"
        "; comment\r\n"
        "# comment=not an entry? it has '=' so it is one\r\n"
        "\r\n"
        "  [Deutsch] trailing\r\n"
        "NATIVE=Deutsch");
    // All ten lines are counted, including the blank one and the last line, which has no newline.
    EXPECT_EQ(file.line_count, 10u);
    EXPECT_TRUE(file.problems.empty());
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {{"", "top", "level"},     {"English", "a ", " b"},
                    {"English", "url", "x=y"}, {"English", "empty", ""},
                    {"Deutsch", "NATIVE", "Deutsch"}};
    ASSERT_EQ(file.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(file.entries[i].section, expected[i].section) << i;
        EXPECT_EQ(file.entries[i].key, expected[i].key) << i;
        EXPECT_EQ(utf8(file.entries[i].value), expected[i].value) << i;
    }
}

TEST(LanguageFile, BrokenLinesAreSkippedAndReportedWithTheirNumbers) {
    const auto file = parse_language_file(
        "[English]\n"          // 1
        "just some words\n"    // 2: neither entry nor section
        "=no key\n"            // 3
        "]wrong[ order\n"      // 4
        "bad=\xff\xfe ok\n"    // 5: kept, with U+FFFD
        "good=yes\n");         // 6
    // Four problems: no '=', an empty key, brackets in the wrong order, and invalid UTF-8.
    ASSERT_EQ(file.problems.size(), 4u);
    EXPECT_EQ(file.problems[0].line, 2u);
    EXPECT_EQ(file.problems[1].line, 3u);
    EXPECT_EQ(file.problems[2].line, 4u);
    EXPECT_EQ(file.problems[3].line, 5u);
    EXPECT_EQ(file.problems[3].what, "the value is not valid UTF-8");
    ASSERT_EQ(file.entries.size(), 2u);
    // The bad value is still kept, with one U+FFFD for each invalid byte.
    EXPECT_EQ(file.entries[0].value, u"\uFFFD\uFFFD ok");
    EXPECT_EQ(file.entries[1].key, "good");
}

TEST_F(LanguageFiles, LangAllWinsWithOverwriteAndEnglishIsTheFallback) {
    write("LangEnglish.ini",
          "[English]\nNATIVE=English\ngeneric_IDC_YES=Yes\ngeneric_ONLY_EN=only english\n"
          "generic_TWO=line one\\nline two\ngeneric_WHERE=Connected to @server@.\n");
    // The lower-case file name is still found.
    write("langdeutsch.INI",  // found ignoring letter case
          "[Deutsch]\nNATIVE=Deutsch\ngeneric_IDC_YES=Ja\ngeneric_ONLY_EN=\nSHARED=from file\n");
    // Loaded with overwrite on, LangAll's text replaces the per-language one.
    write("LangAll.ini", "[Deutsch]\nSHARED=from LangAll\n");
    // "Missing" has no file, so it never becomes a language.
    texts_.load_language_files(folder(), {"English", "Deutsch", "Missing"}, true);

    texts_.set_current_language("Deutsch");
    EXPECT_EQ(texts_.current_language(), "Deutsch");
    EXPECT_EQ(texts_.translate("IDC_YES"), u"Ja");
    EXPECT_EQ(texts_.translate("ONLY_EN"), u"only english");  // empty in German
    // The third argument turns off the English fallback, so the empty German text stays empty.
    EXPECT_EQ(texts_.translate("ONLY_EN", true, false), u"");
    // With the second argument false, the key is looked up as written, without the generic_
    // prefix.
    EXPECT_EQ(texts_.translate("SHARED", false), u"from LangAll");
    EXPECT_EQ(texts_.translate("SHARED"), u"");  // no "generic_SHARED"
    EXPECT_EQ(texts_.translate("IDC_NOWHERE"), u"");
    // The escape \n becomes CR LF.
    EXPECT_EQ(texts_.translate("TWO"), u"line one\r\nline two");
    // @server@ stays literal until a server name is set.
    EXPECT_EQ(texts_.translate("WHERE"), u"Connected to @server@.");
    texts_.set_server_display_name("relay.example");
    EXPECT_EQ(texts_.translate("WHERE"), u"Connected to relay.example.");
    EXPECT_EQ(texts_.language_value("NATIVE", "Deutsch"), u"Deutsch");
    // language_value returns the raw entry, so an empty text stays empty.
    EXPECT_EQ(texts_.language_value("generic_ONLY_EN", "Deutsch"), u"");
    EXPECT_TRUE(texts_.has_language("English"));
    EXPECT_FALSE(texts_.has_language("Missing"));
}

TEST_F(LanguageFiles, WithoutOverwriteTheFirstTextStays) {
    const std::string first = write("a.ini", "[English]\nk=first\n");
    const std::string second = write("b.ini", "[English]\nk=second\nnew=added\n");
    // With overwrite off, existing keys keep their first text but new keys are still added.
    ASSERT_TRUE(texts_.read_ini_file(first, false));
    ASSERT_TRUE(texts_.read_ini_file(second, false));
    texts_.set_current_language("English");
    EXPECT_EQ(texts_.translate("k", false), u"first");
    EXPECT_EQ(texts_.translate("new", false), u"added");
    ASSERT_TRUE(texts_.read_ini_file(second, true));
    EXPECT_EQ(texts_.translate("k", false), u"second");
}

TEST_F(LanguageFiles, MissingAndUnreadableFilesAddNothing) {
    // A missing file and a directory both return false and add nothing.
    EXPECT_FALSE(texts_.read_ini_file(folder() + "/none.ini", true));
    EXPECT_FALSE(texts_.read_ini_file(folder(), true));  // a directory
    EXPECT_FALSE(texts_.has_language("English"));
}

TEST_F(LanguageFiles, AFileWithBrokenLinesStillGivesItsGoodEntries) {
    // A control-byte line, a NUL line and a truncated section header at the end; the good entry is
    // still read.
    const std::string path = write("LangEnglish.ini",
                                   std::string("[English]\n\x01\x02 garbage\ngeneric_OK=fine\n") +
                                       std::string(1, '\0') + "\n[Eng");
    ASSERT_TRUE(texts_.read_ini_file(path, true));
    texts_.set_current_language("English");
    EXPECT_EQ(texts_.translate("OK"), u"fine");
}

TEST(LanguageFileName, IsLangNameIni) {
    // The file name is "Lang" plus the language name plus ".ini".
    EXPECT_EQ(qor::ui::language_file_name("Deutsch"), "LangDeutsch.ini");
}

}  // namespace

namespace {

// Reads the files shipped in the data folder: English must give its name, its LANGID and the
// listed texts, and both files must parse without a single problem.
TEST(ShippedLanguageFiles, ParseCleanlyAndGiveTheEnglishTexts) {
    qor::ui::language_texts texts;
    texts.load_language_files(QOR_DATA_DIR, {"English"}, true);
    texts.set_current_language("English");
    EXPECT_EQ(texts.language_value("NATIVE", "English"), u"English");
    EXPECT_EQ(texts.language_value("LANGID", "English"), u"0x409");
    for (const char* key : {"TIP_CLOSE", "TIP_SETTINGS", "TIP_SEND_CHAT", "IDC_YES"}) {
        EXPECT_FALSE(texts.translate(key).empty()) << key;
    }
    for (const char* name : {"LangEnglish.ini", "dialogs.ini"}) {
        std::ifstream in(std::string(QOR_DATA_DIR "/") + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(qor::ui::parse_language_file(bytes).problems.empty()) << name;
    }
}

}  // namespace
