/*
 * Tests mirn::log, which sends each call as one line to the file named by set_log_file and to the
 * debug callback, and mirn::loggable and one_line, which make outside text fit in a single log
 * line. In the file a line is a ctime-style time, the category, ": " and the text, ended by CR LF;
 * the callback gets the same line without the time. The fixture uses a file in the temp directory
 * named after the pid, and it turns both outputs off after every test.
 */
#include "core/log.h"
#include "core/log_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The callback may be called from any thread that logs, so the list is guarded by the mutex.
std::vector<std::string> g_messages;
std::mutex g_messages_lock;

void record(const char* message) {
    std::lock_guard guard(g_messages_lock);
    g_messages.emplace_back(message);
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps test processes that run in parallel off each other's files.
        path_ = (std::filesystem::temp_directory_path() /
                 ("qor_log_test_" + std::to_string(::getpid()) + ".log")).string();
        std::filesystem::remove(path_);
        g_messages.clear();
    }
    void TearDown() override {
        // An empty name turns the file output off, so later tests write nothing here.
        mirn::set_log_file("");
        mirn::set_debug_callback(nullptr);
        std::filesystem::remove(path_);
    }
    std::string path_;
};

TEST_F(LogTest, WritesTimeCategoryAndTextToTheFileWithCrLf) {
    mirn::set_log_file(path_);
    mirn::log({"socket poller"}, "general error");
    // With an empty category the line has the time followed directly by the text, with no ": ".
    mirn::log({""}, "no category");
    const std::string text = read_file(path_);
    std::regex line(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} "
        "socket poller: general error\r\n"
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} no category\r\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogTest, DebugCallbackGetsTheMessageWithoutTime) {
    mirn::set_debug_callback(&record);
    mirn::log({"SRMux"}, "hello");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "SRMux: hello");
}

// A file that cannot be opened neither throws nor stops delivery to the callback.
TEST_F(LogTest, AnUnwritableFileIsIgnored) {
    mirn::set_log_file("/nonexistent-dir/x/y.log");
    mirn::set_debug_callback(&record);
    EXPECT_NO_THROW(mirn::log({"c"}, "still delivered"));
    EXPECT_EQ(g_messages.size(), 1u);
}

// Four threads each write 50 lines of 200 copies of one letter. 200 lines must come out, each body
// a single letter, so no two lines were mixed. getline splits at the line feed and leaves the CR
// at the end.
TEST_F(LogTest, ConcurrentLinesStayWhole) {
    mirn::set_log_file(path_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) mirn::log({"thread"}, std::string(200, static_cast<char>('a' + t)));
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream in(read_file(path_));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(line.back(), '\r');
        const std::string body = line.substr(line.find("thread: ") + 8, 200);
        EXPECT_EQ(body, std::string(200, body[0]));
    }
    EXPECT_EQ(lines, 200);
}

}  // namespace

namespace {

// Texts from outside that must not forge a line, move the cursor or flood.
TEST(LogText, LoggableEscapesControlCharactersAndCutsLongValues) {
    // Control bytes become \n, \r, \t or \xNN, and a backslash is doubled, so an escape can never
    // be forged. Valid UTF-8 stays as it is. C1 controls, stray bytes, cut-short sequences and
    // overlong sequences are escaped byte by byte. A limit of 10 on 300 bytes keeps 10 and reports
    // the other 290, while one_line escapes the line feed and leaves the backslash alone.
    struct escape_case {
        std::string text;
        std::string logged;
    };
    const escape_case cases[] = {
        {"plain text", "plain text"},
        {"a\nforged line", "a\\nforged line"},
        {"cr\r and tab\t", "cr\\r and tab\\t"},
        {"\x1b[2J clears the screen", "\\x1b[2J clears the screen"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"a backslash \\n is no escape", "a backslash \\\\n is no escape"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},  // UTF-8 stays
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b" "31m"},  // U+009B, a terminal's CSI
        {"stray \xff byte", "stray \\xff byte"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
    };
    for (const auto& c : cases) EXPECT_EQ(mirn::loggable(c.text), c.logged) << c.text;
    EXPECT_EQ(mirn::loggable(std::string(300, 'x'), 10), "xxxxxxxxxx... (290 bytes more)");
    EXPECT_EQ(mirn::one_line("path\\to\nnext", 100), "path\\to\\nnext");
}

}  // namespace

// Lines are split on CR LF and each one must end with it. The line feeds and the escape byte in
// the first message stay inside one escaped line, and the 100000-byte text is cut to under 20000
// bytes with a "bytes more)" note.
TEST_F(LogTest, OneCallWritesOneLineWhateverTheTextHolds) {
    mirn::set_log_file(path_);
    mirn::log({"relay"}, "first\nSun Dec 13 00:00:00 2026 relay: forged\x1b[0m\n");
    mirn::log({"relay"}, std::string(100'000, 'y'));
    const std::string text = read_file(path_);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 2u) << text.substr(0, 300);
    EXPECT_NE(lines[0].find("relay: first\\nSun Dec 13 00:00:00 2026 relay: forged\\x1b[0m"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
    EXPECT_LT(lines[1].size(), 20'000u);
    EXPECT_NE(lines[1].find("bytes more)"), std::string::npos);
}
