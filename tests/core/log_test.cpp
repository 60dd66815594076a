#include "core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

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
        path_ = (std::filesystem::temp_directory_path() /
                 ("qor_log_test_" + std::to_string(::getpid()) + ".log")).string();
        std::filesystem::remove(path_);
        g_messages.clear();
    }
    void TearDown() override {
        mirn::set_log_file("");
        mirn::set_debug_callback(nullptr);
        std::filesystem::remove(path_);
    }
    std::string path_;
};

TEST_F(LogTest, WritesTimeCategoryAndTextToTheFileWithCrLf) {
    mirn::set_log_file(path_);
    mirn::log({"socket poller"}, "general error");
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

TEST_F(LogTest, AnUnwritableFileIsIgnored) {
    mirn::set_log_file("/nonexistent-dir/x/y.log");
    mirn::set_debug_callback(&record);
    EXPECT_NO_THROW(mirn::log({"c"}, "still delivered"));
    EXPECT_EQ(g_messages.size(), 1u);
}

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
