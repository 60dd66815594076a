// The file bundle: lengths checked before use, names that never escape.
#include "plugins/package/file_bundle.h"

#include <gtest/gtest.h>

#include <string>

#include "plugins/package/package_error.h"

namespace {

using namespace std::string_literals;

// Encodes the value as four bytes, least significant first: 0x01020304 gives the bytes 04 03 02
// 01, the byte order the expected bundles below are built in.
std::string number(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

// A four-byte length followed by the text itself: "demo" becomes 04 00 00 00 then "demo", eight
// bytes in all, and "" becomes four zero bytes.
std::string counted(const std::string& text) { return number(static_cast<std::uint32_t>(text.size())) + text; }

// The text of the package_error that reading `bytes` throws, or "read".
std::string read_result(const std::string& bytes) {
    // Only package_error is caught here, so any other exception from the reader propagates and
    // fails the test instead of passing as a message.
    try {
        qor::read_bundle(bytes);
    } catch (const qor::package_error& e) {
        return e.what();
    }
    return "read";
}

// A complete bundle of one file whose content is "content": with root "demo" and path "lib.so" it
// is 8 + 4 + 10 + 11 = 33 bytes.
std::string one_file(const std::string& root, const std::string& path) {
    return counted(root) + number(1) + counted(path) + counted("content");
}

// The expected bytes show the layout: the root, the file count, then each path and content in the
// order given, with the empty content still written as a zero length and the backslash in the path
// kept as it is.
TEST(FileBundle, WritesAndReadsRootAndFilesInOrder) {
    const qor::file_bundle bundle{"demo", {{"libdemo.so", "ELF"}, {"data\\x.txt", ""}}};
    const std::string bytes = qor::write_bundle(bundle);
    EXPECT_EQ(bytes, counted("demo") + number(2) + counted("libdemo.so") + counted("ELF") +
                         counted("data\\x.txt") + counted(""));
    const qor::file_bundle read = qor::read_bundle(bytes);
    EXPECT_EQ(read.root, "demo");
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "data\\x.txt");
    EXPECT_EQ(read.files[0].content, "ELF");
}

TEST(FileBundle, RefusesNamesThatLeaveTheFolder) {
    struct name_case {
        std::string root;
        std::string path;
        std::string reason;
    };
    // An empty reason means the bundle must read; otherwise the reader's message only has to
    // contain the reason. Both '\\' and '/' split path components, so a leading separator or a
    // doubled one yields an empty component, while either separator in the root is refused
    // outright.
    const name_case cases[] = {
        {"demo", "sub\\lib.so", ""},
        {"demo", "sub/lib.so", ""},
        {"demo", "..", "the component \"..\""},
        {"demo", "..\\evil.so", "the component \"..\""},
        {"demo", "a\\..\\b", "the component \"..\""},
        {"demo", "a/../../b", "the component \"..\""},
        {"demo", "/abs/lib.so", "an empty component"},
        {"demo", "\\abs", "an empty component"},
        {"demo", "a\\\\b", "an empty component"},
        {"demo", "a\\", "an empty component"},
        {"demo", "", "an empty component"},
        {"demo", ".\\x", "the component \".\""},
        {"demo", "a\0b"s, "a zero byte"},
        {"..", "lib.so", "root name \"..\" has the component"},
        {"a\\b", "lib.so", "root name \"a\\\\b\" has a path separator"},
        {"a/b", "lib.so", "has a path separator"},
        {"", "lib.so", "an empty component"},
        {"/", "lib.so", "has a path separator"},
    };
    for (const name_case& c : cases) {
        const std::string result = read_result(one_file(c.root, c.path));
        if (c.reason.empty()) {
            EXPECT_EQ(result, "read");
        } else {
            EXPECT_NE(result.find(c.reason), std::string::npos) << c.path << ": " << result;
        }
    }
}

// Each remaining count is traced by hand: after counted("demo") + number(2), what remains is
// counted("a") + counted("b"), 5 + 5 = 10 bytes; after a path length of 1000, "abc" + number(0)
// leaves 7; dropping the last byte of good leaves 6 of the 7 content bytes announced.
TEST(FileBundle, ChecksEveryLengthAgainstWhatRemains) {
    const std::string good = one_file("demo", "lib.so");
    struct length_case {
        std::string bytes;
        std::string reason;
    };
    const length_case cases[] = {
        {"", "ends before the root name"},
        {number(0xFFFFFFFF) + "demo", "announces 4294967295 bytes for the root name but only 4 remain"},
        {counted("demo"), "ends before the file count"},
        {counted("demo") + number(0xFFFFFFFF), "announces 4294967295 files in 0 bytes"},
        {counted("demo") + number(2) + counted("a") + counted("b"), "announces 2 files in 10 bytes"},
        {counted("demo") + number(1) + number(1000) + "abc" + number(0), "1000 bytes for a file path"},
        {counted("demo") + number(1) + counted("a.so") + number(8), "8 bytes for a file's content"},
        {good + "x", "1 bytes after its last file"},
        {good.substr(0, good.size() - 1), "for a file's content"},
    };
    for (const length_case& c : cases) {
        const std::string result = read_result(c.bytes);
        EXPECT_NE(result.find(c.reason), std::string::npos) << result;
    }
    // The unaltered bundle reads, so each failure above comes from its own change alone.
    EXPECT_EQ(read_result(good), "read");
}

}  // namespace
