/*
 * Tests mirn::open_url by putting fake xdg-open and browser scripts first on PATH in a scratch
 * directory; each script records its arguments in a file, which the tests then read to see which
 * program ran and with what. The address must arrive as one literal argument with nothing in it
 * run by a shell. Entries in BROWSER are tried in order, with %s taking the address, and xdg-open
 * is used when no registered browser serves. Failures reach the debug callback rather than
 * throwing. PATH, BROWSER, the working directory and the callback are process-wide, so SetUp and
 * TearDown set and restore them.
 */
#include "core/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "util_test_support.h"

namespace {

namespace fs = std::filesystem;

// An address full of what a shell would act on.
const std::string hostile_url =
    "http://example.test/a?b=1&c=2; rm -rf x \"dq\" 'sq' $(touch pwned) `touch pwned2` | cat > out";

// record_log and logged both take this lock, so lines appended by the debug callback never overlap
// a test reading them.
std::mutex g_log_lock;
std::vector<std::string> g_log_lines;

void record_log(const char* message) {
    std::lock_guard guard(g_log_lock);
    g_log_lines.emplace_back(message);
}

bool logged(const std::string& part) {
    std::lock_guard guard(g_log_lock);
    for (const auto& line : g_log_lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Restores a variable to its saved state, including absence, which setenv alone cannot express.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// Writes fake browsers into a scratch directory: each records its arguments,
// one "[argument]" per argument, into a file named after it, written whole.
class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Working in the scratch directory makes any file a shell created by relative name, such
        // as pwned, land where the tests look for it.
        fs::current_path(dir_.path());
        write_recorder("xdg-open");
        write_recorder("browser");
        ::setenv("PATH", (dir_.path().string() + ":" + saved_path_.value_or("/usr/bin:/bin")).c_str(), 1);
        ::unsetenv("BROWSER");
        // Routes open_url's diagnostics into g_log_lines, where logged searches them.
        mirn::set_debug_callback(&record_log);
        std::lock_guard guard(g_log_lock);
        g_log_lines.clear();
    }
    void TearDown() override {
        mirn::set_debug_callback(nullptr);
        set_or_unset("PATH", saved_path_);
        set_or_unset("BROWSER", saved_browser_);
        fs::current_path(saved_cwd_);
    }

    void write_recorder(const std::string& name) {
        const std::string script = dir_ / name;
        const std::string record = dir_ / (name + ".args");
        // The script writes to a .tmp file and then renames it, so the polling in arguments_of
        // sees the record appear only once it holds every argument.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for arg in \"$@\"; do printf '[%s]' \"$arg\"; done > '" << record
                              << ".tmp'\n"
                              << "mv '" << record << ".tmp' '" << record << "'\n";
        // Replaces the file's permissions with owner read, write and execute; the execute bit lets
        // the script be started by name from PATH.
        fs::permissions(script, fs::perms::owner_all);
    }

    // The arguments the fake program `name` was started with, waiting for it
    // to run; "" when it did not run within the deadline.
    std::string arguments_of(const std::string& name) {
        const std::string record = dir_ / (name + ".args");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls because the test cannot tell when the started program has run; the twenty-second
        // deadline bounds a program that never starts.
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // When the deadline passed without a record, the file cannot be opened, nothing is copied,
        // and the empty string results.
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are initialised before SetUp runs, so these capture the state the test found, before
    // SetUp changes it.
    fs::path saved_cwd_ = fs::current_path();
    std::optional<std::string> saved_path_ = env_value("PATH");
    std::optional<std::string> saved_browser_ = env_value("BROWSER");
    qor_test::scratch_directory dir_{"open_url"};
};

TEST_F(OpenUrlTest, RegisteredBrowserGetsTheAddressAsOneLiteralArgument) {
    ::setenv("BROWSER", (dir_ / "browser").c_str(), 1);
    // true lets open_url consult BROWSER, which names the recording browser script here.
    mirn::open_url(hostile_url, true);
    EXPECT_EQ(arguments_of("browser"), "[" + hostile_url + "]");
    // Neither command substitution in the address ran, since neither created its file in the
    // working directory.
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
    // xdg-open must not run once a BROWSER entry has started.
    EXPECT_FALSE(fs::exists(dir_ / "xdg-open.args"));
}

TEST_F(OpenUrlTest, BrowserCommandsAreTriedInOrderAndPercentSTakesTheAddress) {
    ::setenv("BROWSER", ("/nonexistent/browser:  :" + (dir_ / "browser") + " --new-tab=%s -x").c_str(), 1);
    mirn::open_url("http://example.test/", true);
    // BROWSER is split on colons: the missing first entry fails and is logged, the blank one does
    // not stop the search, and in the third, %s is replaced by the address within its own argument
    // while -x stays a separate argument.
    EXPECT_EQ(arguments_of("browser"), "[--new-tab=http://example.test/][-x]");
    EXPECT_TRUE(logged("cannot start '/nonexistent/browser'"));
}

TEST_F(OpenUrlTest, XdgOpenIsUsedWithoutTheRegisteredBrowser) {
    const struct {
        bool use_registered_browser;
        const char* browser;
    } cases[] = {{false, "browser"}, {true, nullptr}, {true, "/nonexistent/browser"}};
    // Each case either turns the registered browser off, leaves BROWSER unset, or names a program
    // that cannot start; all three must fall back to xdg-open with the literal address.
    for (const auto& c : cases) {
        // Deleting the previous record makes arguments_of wait for this case's run instead of
        // reading the last one.
        fs::remove(dir_ / "xdg-open.args");
        set_or_unset("BROWSER", c.browser ? std::optional<std::string>(c.browser) : std::nullopt);
        mirn::open_url(hostile_url, c.use_registered_browser);
        EXPECT_EQ(arguments_of("xdg-open"), "[" + hostile_url + "]");
    }
    // The browser script never ran, even in the first case, where BROWSER names it but use is
    // turned off.
    EXPECT_FALSE(fs::exists(dir_ / "browser.args"));
}

TEST_F(OpenUrlTest, FailuresAreLoggedNotThrown) {
    ::setenv("PATH", "/nonexistent", 1);
    // With PATH pointing nowhere, xdg-open cannot be started, and the logged line carries the
    // system's error text.
    EXPECT_NO_THROW(mirn::open_url("http://example.test/", false));
    EXPECT_TRUE(logged("cannot start 'xdg-open': No such file or directory"));
    // An address that begins with a dash is refused and logged rather than passed on, since a
    // program could read it as an option.
    EXPECT_NO_THROW(mirn::open_url("--help", false));
    EXPECT_TRUE(logged("not opening '--help'"));
    // The empty address is refused too, even with the registered browser allowed.
    EXPECT_NO_THROW(mirn::open_url("", true));
    EXPECT_TRUE(logged("not opening ''"));
}

}  // namespace
