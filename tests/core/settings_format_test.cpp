/*
 * Tests the text format for settings trees. A tree maps a section path to a map from value name to
 * a typed value: a string, binary bytes or a dword. serialise_settings writes a tree, and
 * parse_settings reads it back together with a list of problems, each tagged with its line number.
 * The written text holds no raw control byte other than newline, and '%' escapes carry the other
 * bytes, so any byte string survives a round trip. When input is damaged, the parser reports each
 * bad line and keeps everything else. A damaged section header also drops the values that follow
 * it.
 */
#include "platform/sys/settings_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mirn::sys::parse_settings;
using mirn::sys::serialise_settings;
using mirn::sys::setting_value;
using mirn::sys::settings_tree;

// Every byte value from 0 to 255 in order, including NUL, newline and the high bytes.
std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Byte strings that would break a naive line format.
const std::vector<std::string> hostile_texts = {
    "",
    "=",
    "a=b=c",
    "]",
    "[section]",
    "#comment",
    "%",
    "%41",
    "%zz",
    "\n",
    "\r\n",
    std::string("nul\0inside", 10),
    std::string(1, '\0'),
    "Software\\ZELT\\trailing\\",
    " leading and trailing ",
    "type:string:",
    "\xff\xfe\x80 high bytes",
    "\x7f",
    all_bytes(),
};

TEST(SettingsFormat, HostileBytesRoundTripAsPathNameAndValue) {
    for (const std::string& text : hostile_texts) {
        settings_tree tree;
        // The same text serves as section path, value name and string value, with a "bin"-suffixed
        // name for a binary value, so every position in a line is tested with it.
        tree[text][text] = setting_value::string(text);
        tree[text][text + "bin"] = setting_value::binary(text);
        tree["plain"][text] = setting_value::dword(0xFFFFFFFFu);
        const std::string file = serialise_settings(tree);
        // Only newline and bytes from 0x20 upward other than 0x7F may appear raw. High bytes may
        // stay unescaped, but control bytes may not.
        for (char c : file) {
            auto b = static_cast<unsigned char>(c);
            ASSERT_TRUE(c == '\n' || (b >= 0x20 && b != 0x7F)) << "raw control byte " << int(b);
        }
        const auto parsed = parse_settings(file);
        EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front().what;
        EXPECT_EQ(parsed.tree, tree) << file;
        std::string unescaped;
        // The escaping functions are also checked directly, apart from the file format.
        ASSERT_TRUE(
            mirn::sys::unescape_setting_text(mirn::sys::escape_setting_text(text), unescaped));
        EXPECT_EQ(unescaped, text);
    }
}

TEST(SettingsFormat, ReadsTheDocumentedFormIncludingEmptySectionsAndComments) {
    // Each value line has the form name=type:value. Binary values are pairs of hex digits, a dword
    // may have leading zeros, "%3d" inside a string stands for '=', a value may have an empty
    // name, and a header "[]" creates a section with an empty name.
    const auto parsed = parse_settings(
        "# comment\n"
        "\n"
        "[Software\\ZELT\\ZELT QOR Glint]\n"
        "srv=binary:6162FF\n"
        "saved=dword:4294967295\n"
        "zero=dword:007\n"
        "user=string:AB%3dC\n"
        "=binary:\n"
        "[]\n");
    ASSERT_TRUE(parsed.problems.empty()) << parsed.problems.front().what;
    settings_tree expected;
    auto& glint = expected["Software\\ZELT\\ZELT QOR Glint"];
    glint["srv"] = setting_value::binary("ab\xff");
    glint["saved"] = setting_value::dword(4294967295u);
    glint["zero"] = setting_value::dword(7);
    glint["user"] = setting_value::string("AB=C");
    glint[""] = setting_value::binary("");
    // Using operator[] creates the empty section that "[]" should produce.
    expected[""];
    EXPECT_EQ(parsed.tree, expected);
}

TEST(SettingsFormat, EmptyTextIsAnEmptyIntactFile) {
    const auto parsed = parse_settings("");
    EXPECT_TRUE(parsed.tree.empty());
    EXPECT_TRUE(parsed.problems.empty());
}

// One damaged line 3 between two good values of section [s].
struct damaged_line_case {
    std::string line;
    std::string problem;          // a fragment of the first problem, reported for line 3
    bool later_value_kept = true;  // false when the damage loses the section
};

TEST(SettingsFormat, DamagedLinesAreReportedByNumberAndTheRestIsKept) {
    const std::vector<damaged_line_case> cases = {
        {"no equals sign here", "neither a section header nor name=type:value"},
        {"x=binary:abc", "not pairs of hexadecimal digits"},
        {"x=binary:zz", "not pairs of hexadecimal digits"},
        {"x=dword:4294967296", "decimal number up to 4294967295"},
        {"x=dword:-1", "decimal number up to 4294967295"},
        {"x=dword:", "decimal number up to 4294967295"},
        {"x=string:50%", "'%' that is not followed"},
        {"x%4=string:a", "value name holds a '%'"},
        {"x=float:1.5", "unknown type 'float'"},
        {"x=6162", "has no type"},
        {"first=binary:00", "appears twice in the section; the first is kept"},
        {std::string("x=string:a\0b", 12), "raw control byte 0x00 in column 11"},
        {"\x01\x02\xff junk", "raw control byte 0x01 in column 1"},
        {"x=binary:00\r", "raw control byte 0x0d in column 12"},
        {"[broken", "does not end with ']'", false},
        {"[a]b]", "unescaped ']'", false},
        {"[%g0]", "section name holds a '%'", false},
        {"[s\x1b]", "raw control byte 0x1b", false},
    };
    for (const auto& c : cases) {
        const auto parsed =
            parse_settings("[s]\nfirst=binary:31\n" + c.line + "\nlater=binary:32\n");
        ASSERT_FALSE(parsed.problems.empty()) << c.line;
        // Columns count from 1. In "x=string:a\0b", the characters x, =, s, t, r, i, n, g, :, a
        // fill columns 1 to 10, which puts the NUL in column 11.
        EXPECT_EQ(parsed.problems[0].line, 3u) << c.line;
        EXPECT_NE(parsed.problems[0].what.find(c.problem), std::string::npos)
            << c.line << ": " << parsed.problems[0].what;
        ASSERT_TRUE(parsed.tree.contains("s")) << c.line;
        // The value before the damage is always kept. For the duplicate-name case, this also shows
        // that the first value wins.
        EXPECT_EQ(parsed.tree.at("s").at("first"), setting_value::binary("1")) << c.line;
        EXPECT_EQ(parsed.tree.at("s").contains("later"), c.later_value_kept) << c.line;
        if (c.later_value_kept) {
            EXPECT_EQ(parsed.problems.size(), 1u) << c.line;
        } else {
            ASSERT_EQ(parsed.problems.size(), 2u) << c.line;
            EXPECT_EQ(parsed.problems[1].line, 4u);
            EXPECT_NE(parsed.problems[1].what.find("under the damaged section header of line 3"),
                      std::string::npos);
        }
    }
}

TEST(SettingsFormat, ATruncatedLastLineIsReportedAndNotTaken) {
    // The last line has no newline, so it is reported as cut short and its value is not added.
    const auto parsed = parse_settings("[s]\na=binary:31\nb=binary:3132");
    ASSERT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.problems[0].line, 3u);
    EXPECT_NE(parsed.problems[0].what.find("cut short"), std::string::npos);
    EXPECT_EQ(parsed.tree.at("s").size(), 1u);
    EXPECT_TRUE(parsed.tree.at("s").contains("a"));
}

TEST(SettingsFormat, ValueBeforeAnySectionAndRepeatedSectionAreReported) {
    const auto parsed = parse_settings("lost=binary:00\n[s]\na=binary:31\n[t]\n[s]\nb=binary:32\n");
    ASSERT_EQ(parsed.problems.size(), 2u);
    EXPECT_EQ(parsed.problems[0].line, 1u);
    EXPECT_NE(parsed.problems[0].what.find("before the first section header"), std::string::npos);
    EXPECT_EQ(parsed.problems[1].line, 5u);
    EXPECT_NE(parsed.problems[1].what.find("appears again; its values are merged"),
              std::string::npos);
    settings_tree expected;
    expected["s"]["a"] = setting_value::binary("1");
    expected["s"]["b"] = setting_value::binary("2");
    expected["t"];
    EXPECT_EQ(parsed.tree, expected);
}

}  // namespace
