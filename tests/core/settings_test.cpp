/*
 * Tests the mirn settings store. It keeps values in one file in the settings text format, in a
 * folder below a settings root. A value's section path is built from a fixed prefix, the settings
 * folder name and an optional subkey. The fixture points the root at a fresh temporary directory
 * and collects every debug message, so tests can check both the file, parsed with parse_settings,
 * and what the store logs. The tests cover plain writes and reads, session-only values that
 * override the file without being stored, typed dword and string values, file and folder modes,
 * damaged or oversized files that are moved aside and rewritten, and concurrent writers in threads
 * and in forked processes.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/sys/settings_file.h"

namespace {

namespace fs = std::filesystem;
using mirn::read_setting;
using mirn::write_setting;
using mirn::sys::setting_value;

// The section path the store uses for an empty subkey with the folder set in SetUp. A non-empty
// subkey is appended after a backslash.
const std::string glint_key = "Software\\ZELT\\ZELT QOR Glint";

// The debug callback may be called from any thread that writes or reads a setting, so the
// collected messages are guarded by this mutex.
std::mutex g_messages_lock;
std::vector<std::string> g_messages;

void record_message(const char* message) {
    std::lock_guard guard(g_messages_lock);
    g_messages.emplace_back(message);
}

std::vector<std::string> messages() {
    std::lock_guard guard(g_messages_lock);
    return g_messages;
}

// Reads the whole file in binary mode, so damaged bytes reach the parser unchanged.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masks off the file type bits, leaving the permission bits together with setuid, setgid and
    // sticky.
    return info.st_mode & 07777;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the
        // directory, so the buffer must be writable; data() provides that.
        std::string pattern = (fs::temp_directory_path() / "qor_settings_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        mirn::set_settings_root(root_.string());
        mirn::set_settings_folder("Glint");
        {
            std::lock_guard guard(g_messages_lock);
            g_messages.clear();
        }
        mirn::set_debug_callback(&record_message);
    }
    void TearDown() override {
        mirn::set_debug_callback(nullptr);
        // Clearing the root override lets the store take its folder from the environment again,
        // and the environment test depends on that.
        mirn::set_settings_root("");
        fs::remove_all(root_);
    }

    fs::path folder() const { return root_ / "ZELT"; }
    fs::path file() const { return folder() / "settings"; }

    // The file as parsed; the test fails when it has problems.
    mirn::sys::settings_tree stored() const {
        const auto parsed = mirn::sys::parse_settings(read_bytes(file()));
        // front() is evaluated only when the expectation fails, which means the list of problems
        // is not empty.
        EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front().what;
        return parsed.tree;
    }

    // Writes raw text to where the store expects its file, so tests can plant damaged or hand-made
    // content.
    void store_file(const std::string& bytes) const {
        fs::create_directories(folder());
        write_bytes(file(), bytes);
    }

    fs::path root_;
};

TEST_F(SettingsTest, MissingFileReadsEmptyAndCreatesNothing) {
    EXPECT_EQ(read_setting("", "absent"), "");
    EXPECT_EQ(read_setting("Options", "absent", true), "");
    // Reading a setting that does not exist must not create the folder.
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SettingsTest, PersistentWriteStoresBinaryUnderTheKeyPath) {
    // An untyped write stores binary bytes. The empty subkey maps to the base section, and
    // "Options" gets a section of its own below it.
    write_setting("", "additional_srv_relay", "a.example,b.example");
    write_setting("Options", "colour", std::string("\0\x01", 2));
    EXPECT_EQ(read_setting("", "additional_srv_relay"), "a.example,b.example");
    EXPECT_EQ(read_setting("Options", "colour"), std::string("\0\x01", 2));
    const auto tree = stored();
    EXPECT_EQ(tree.at(glint_key).at("additional_srv_relay"),
              setting_value::binary("a.example,b.example"));
    EXPECT_EQ(tree.at(glint_key + "\\Options").at("colour"),
              setting_value::binary(std::string("\0\x01", 2)));
}

TEST_F(SettingsTest, SkipFolderUsesThePrefixAndSectionOnly) {
    // The fifth argument makes the section path the prefix plus the subkey alone, without the
    // folder name. A read must pass the matching flag to find the value, and a normal read looks
    // in the folder's section and finds nothing.
    write_setting("Shared", "name", "outside", false, true);
    EXPECT_EQ(read_setting("Shared", "name", true), "outside");
    EXPECT_EQ(read_setting("Shared", "name"), "");
    EXPECT_EQ(stored().at("Software\\ZELT\\ZELT QOR Shared").at("name"),
              setting_value::binary("outside"));
}

TEST_F(SettingsTest, SessionOnlyValueOverridesTheFileUntilAPersistentWrite) {
    write_setting("", "mtu_fix_v", "0");
    // The fourth argument makes the write session-only. Reads see "2", but the file keeps "0".
    write_setting("", "mtu_fix_v", "2", true);
    EXPECT_EQ(read_setting("", "mtu_fix_v"), "2");
    EXPECT_EQ(stored().at(glint_key).at("mtu_fix_v"), setting_value::binary("0"));

    // A persistent write replaces the session value as well, so both the read and the file show
    // "1".
    write_setting("", "mtu_fix_v", "1");
    EXPECT_EQ(read_setting("", "mtu_fix_v"), "1");
    EXPECT_EQ(stored().at(glint_key).at("mtu_fix_v"), setting_value::binary("1"));
}

TEST_F(SettingsTest, EmptySessionOnlyWriteMasksWhenAbsentAndUnmasksWhenPresent) {
    write_setting("", "running_priority", "high");
    // With no session value present, an empty session-only write masks the file value, so reads
    // return "". A second empty one removes the mask, and the file value "high" shows through
    // again.
    write_setting("", "running_priority", "", true);
    EXPECT_EQ(read_setting("", "running_priority"), "");
    write_setting("", "running_priority", "", true);
    EXPECT_EQ(read_setting("", "running_priority"), "high");
    write_setting("", "running_priority", "");  // leaves no session value behind
}

TEST_F(SettingsTest, SessionOnlyKeysOfDifferentSettingsNeverCollide) {
    // Joining these subkey and name pairs with '_' would give the same text, yet each must keep
    // its own session value.
    write_setting("a_b", "c", "first", true);
    write_setting("a", "b_c", "second", true);
    EXPECT_EQ(read_setting("a_b", "c"), "first");
    EXPECT_EQ(read_setting("a", "b_c"), "second");
    write_setting("a_b", "c", "");
    write_setting("a", "b_c", "");
}

TEST_F(SettingsTest, EmptyPersistentWriteDeletesTheValue) {
    write_setting("", "gone", "value");
    write_setting("", "kept", "value");
    // An empty persistent write removes the name from the file and leaves the other values there.
    write_setting("", "gone", "");
    EXPECT_EQ(read_setting("", "gone"), "");
    const auto tree = stored();
    EXPECT_FALSE(tree.at(glint_key).contains("gone"));
    EXPECT_TRUE(tree.at(glint_key).contains("kept"));
}

TEST_F(SettingsTest, PersistentWriteDeletesASubkeyOfTheSameNameWithoutSubkeys) {
    // The leaf section has no child sections, while the parent section has one. A value write
    // under the same name removes only the leaf section and keeps the parent with its child.
    store_file("[" + glint_key + "\\leaf]\nx=binary:31\n" +
               "[" + glint_key + "\\parent]\ny=binary:32\n" +
               "[" + glint_key + "\\parent\\child]\nz=binary:33\n");
    write_setting("", "leaf", "v");
    write_setting("", "parent", "w");
    const auto tree = stored();
    EXPECT_FALSE(tree.contains(glint_key + "\\leaf"));
    EXPECT_TRUE(tree.contains(glint_key + "\\parent"));
    EXPECT_TRUE(tree.contains(glint_key + "\\parent\\child"));
    EXPECT_EQ(read_setting("", "leaf"), "v");
}

TEST_F(SettingsTest, ValuesLongerThanTheLimitReadAsEmptyAndAreNotStored) {
    // A value of exactly max_setting_bytes is stored. One more byte is refused and logged, and the
    // earlier value stays.
    const std::string longest(mirn::max_setting_bytes, 'x');
    const std::string too_long(mirn::max_setting_bytes + 1, 'y');
    write_setting("", "longest", longest);
    EXPECT_EQ(read_setting("", "longest"), longest);

    write_setting("", "longest", too_long);
    EXPECT_EQ(read_setting("", "longest"), longest);
    ASSERT_FALSE(messages().empty());
    EXPECT_NE(messages().back().find("settings: cannot store setting longest"), std::string::npos)
        << messages().back();

    mirn::sys::settings_tree tree;
    // A value over the limit that was put into the file directly is read as empty rather than
    // returned.
    tree[glint_key]["foreign"] = setting_value::binary(too_long);
    store_file(mirn::sys::serialise_settings(tree));
    EXPECT_EQ(read_setting("", "foreign"), "");
}

TEST_F(SettingsTest, HostileBytesRoundTripThroughTheStore) {
    // Each text goes into a subkey suffix, a name and a value, covering separators, escape
    // characters, NUL and high bytes.
    const std::vector<std::string> texts = {
        "=", "]", "[x]", "#", "%", "%41", "\n", "\r\n", std::string("a\0b", 3), "\\", "\xff\x80",
        " spaced ",
    };
    for (const std::string& text : texts) {
        write_setting("Hostile" + text, text, "value " + text);
        write_setting("", text, text);
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(read_setting("Hostile" + text, text), "value " + text);
        EXPECT_EQ(read_setting("", text), text);
    }
    // The base section holds exactly one value for each text, so no two texts collapsed to the
    // same stored name.
    EXPECT_EQ(stored().at(glint_key).size(), texts.size());
}

TEST_F(SettingsTest, TypedValuesReadBackAndKeepTheirType) {
    mirn::write_setting_dword("", "LastHTTPProxySaved10.0.0.1:8080", 0x01020304u);
    mirn::write_setting_string("", "LastHTTPProxyUser10.0.0.1:8080", "ABCDEFGH");
    write_setting("", "binary", "bytes");

    EXPECT_EQ(mirn::read_setting_dword("", "LastHTTPProxySaved10.0.0.1:8080"), 0x01020304u);
    // A raw read returns the dword's four bytes least significant first, so 0x01020304 reads as 04
    // 03 02 01.
    EXPECT_EQ(read_setting("", "LastHTTPProxySaved10.0.0.1:8080"), "\x04\x03\x02\x01");
    EXPECT_EQ(mirn::read_setting_string("", "LastHTTPProxyUser10.0.0.1:8080"), "ABCDEFGH");
    EXPECT_EQ(read_setting("", "LastHTTPProxyUser10.0.0.1:8080"), "ABCDEFGH");
    // Typed reads give nullopt for a value of another type and for a missing value.
    EXPECT_EQ(mirn::read_setting_dword("", "binary"), std::nullopt);
    EXPECT_EQ(mirn::read_setting_string("", "binary"), std::nullopt);
    EXPECT_EQ(mirn::read_setting_dword("", "absent"), std::nullopt);
    EXPECT_EQ(stored().at(glint_key).at("LastHTTPProxySaved10.0.0.1:8080"),
              setting_value::dword(0x01020304u));
}

TEST_F(SettingsTest, CreatesThePrivateFolderAndFileModes) {
    // With the umask at 0, the modes checked below come from the store alone. The old mask is
    // restored at once.
    const mode_t old_mask = ::umask(0);
    write_setting("", "mode", "check");
    ::umask(old_mask);
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(folder() / "settings.lock"), 0600u);
    // Only the settings file and its lock file may remain, with no temporary files left over from
    // rewriting.
    for (const auto& entry : fs::directory_iterator(folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "settings" || name == "settings.lock") << "left behind: " << name;
    }
}

TEST_F(SettingsTest, AnUnusableFolderIsLoggedAndReadsEmpty) {
    // A regular file where the folder should be makes both the write and the read fail. Each
    // failure logs exactly one message.
    write_bytes(root_ / "ZELT", "a file where the folder should be");
    write_setting("", "name", "value");
    EXPECT_EQ(read_setting("", "name"), "");
    const auto logged = messages();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("settings: cannot store setting name in [" + glint_key + "]"),
              std::string::npos)
        << logged[0];
    EXPECT_NE(logged[1].find("settings: cannot read setting name"), std::string::npos) << logged[1];
}

struct damaged_file_case {
    std::string text;
    std::size_t first_damaged_line;
};

TEST_F(SettingsTest, DamagedFileIsReportedKeptAsideAndRewrittenClean) {
    // Valid sections come before and after the damage, so the checks can show values being
    // recovered from both sides.
    const std::string good = "[" + glint_key + "]\nkeep=binary:6b657074\n";
    const std::string after = "[" + glint_key + "\\After]\nlater=binary:6c\n";
    const std::vector<damaged_file_case> cases = {
        {good + "garbage line\n=====\n" + after, 3},
        {good + after + "cut=binary:61", 5},
        {good + std::string("\x00\x01\x02\xfe\xff\n\x1b[0m\n", 11) + after, 3},
    };
    for (const auto& c : cases) {
        // Each case starts without a folder, so earlier repairs and damaged copies cannot be
        // counted again.
        fs::remove_all(folder());
        store_file(c.text);
        {
            std::lock_guard guard(g_messages_lock);
            g_messages.clear();
        }

        EXPECT_EQ(read_setting("", "keep"), "kept");
        EXPECT_EQ(read_setting("After", "later"), "l");

        const auto logged = messages();
        // Only the first read logs the damage. By the second read the file has been repaired, so
        // nothing more is reported.
        ASSERT_EQ(logged.size(), 1u) << "damage reported once";
        const std::string expected = "settings: settings file " + file().string() +
                                     " is damaged (line " +
                                     std::to_string(c.first_damaged_line) + ": ";
        EXPECT_NE(logged[0].find(expected), std::string::npos) << logged[0];
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(folder())) {
            if (entry.path().filename().string().starts_with("settings.damaged-")) {
                kept.push_back(entry.path());
            }
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(logged[0].find("kept as " + kept[0].string()), std::string::npos) << logged[0];
        // The copy moved aside holds the original damaged bytes unchanged.
        EXPECT_EQ(read_bytes(kept[0]), c.text);

        EXPECT_EQ(stored().at(glint_key).at("keep"), setting_value::binary("kept"));
        write_setting("", "new", "value");
        EXPECT_EQ(stored().at(glint_key).at("new"), setting_value::binary("value"));
        EXPECT_EQ(read_setting("After", "later"), "l");
        // The write and read after the repair log nothing, which shows that the rewritten file
        // parses without problems.
        EXPECT_EQ(messages().size(), 1u) << "the rewritten file is clean";
    }
}

TEST_F(SettingsTest, ADamagedFileThatCannotBeKeptAsideStillYieldsItsValidValues) {
    const std::string text = "[" + glint_key + "]\nkeep=binary:6b657074\ngarbage\n";
    store_file(text);
    // A directory at the lock file's path stops the lock from opening, so the store cannot move
    // the file aside. It still returns the valid values and leaves the file byte for byte as it
    // was.
    fs::create_directory(folder() / "settings.lock");  // no lock, so no repair
    EXPECT_EQ(read_setting("", "keep"), "kept");
    const auto logged = messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("is damaged (line 3: line is neither a section header nor "
                             "name=type:value); it stays as it is, since it could not be kept "
                             "aside: cannot open the settings lock file"),
              std::string::npos)
        << logged[0];
    EXPECT_EQ(read_bytes(file()), text);
}

TEST_F(SettingsTest, AFileLargerThanTheLimitIsKeptAsideWhole) {
    store_file("[" + glint_key + "]\nlost=binary:00\n");
    // A file one byte over max_file_bytes is moved aside as a whole without its values being read.
    // Afterwards the settings file parses to an empty tree.
    fs::resize_file(file(), mirn::sys::settings_file::max_file_bytes + 1);
    EXPECT_EQ(read_setting("", "lost"), "");
    const auto logged = messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("is damaged (the file is larger than 67108864 bytes)"),
              std::string::npos)
        << logged[0];
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path().filename().string().starts_with("settings.damaged-")) {
            ++kept;
            EXPECT_EQ(fs::file_size(entry.path()), mirn::sys::settings_file::max_file_bytes + 1);
        }
    }
    EXPECT_EQ(kept, 1u);
    EXPECT_TRUE(stored().empty());
}

TEST_F(SettingsTest, ConcurrentThreadsKeepEveryValue) {
    // Four threads each write ten names, persistently and then session-only. All 40 persistent
    // values must survive the concurrent rewrites of the file, and reads return the session
    // values.
    constexpr int threads = 4;
    constexpr int writes = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < writes; ++i) {
                const std::string name = "t" + std::to_string(t) + "w" + std::to_string(i);
                write_setting("Threads", name, name);
                write_setting("Threads", name, "session " + name, true);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(stored().at(glint_key + "\\Threads").size(), std::size_t{threads * writes});
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < writes; ++i) {
            const std::string name = "t" + std::to_string(t) + "w" + std::to_string(i);
            EXPECT_EQ(read_setting("Threads", name), "session " + name);
            // An empty persistent write also clears the session value, so no session state is left
            // behind for later tests.
            write_setting("Threads", name, "");
        }
    }
}

TEST_F(SettingsTest, SettingsRootFollowsXdgConfigHomeAndHome) {
    // Without the override, the folder comes from XDG_CONFIG_HOME or HOME. Both are saved first so
    // they can be restored at the end.
    mirn::set_settings_root("");
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::string old_xdg = saved_xdg ? saved_xdg : "";
    const std::string old_home = saved_home ? saved_home : "";

    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
    // An absolute XDG_CONFIG_HOME is used directly. A relative one is ignored, and the folder then
    // falls back to HOME/.config.
    EXPECT_EQ(mirn::settings_file_folder(), (root_ / "xdg" / "ZELT").string());
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(mirn::settings_file_folder(), (root_ / ".config" / "ZELT").string());
    ::unsetenv("XDG_CONFIG_HOME");
    write_setting("", "home", "value");
    EXPECT_EQ(read_setting("", "home"), "value");
    EXPECT_TRUE(fs::is_regular_file(root_ / ".config" / "ZELT" / "settings"));
    // The .config folder that the store creates gets mode 0700.
    EXPECT_EQ(mode_of(root_ / ".config"), 0700u);
    saved_xdg ? ::setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    saved_home ? ::setenv("HOME", old_home.c_str(), 1) : ::unsetenv("HOME");
}

// Each child process writes its own names; the parent keeps reading the file.
TEST_F(SettingsTest, ConcurrentProcessesKeepEveryValueAndTheFileAlwaysParses) {
    constexpr int rounds = 3;
    constexpr int children = 4;
    constexpr int writes = 15;
    // The seed value ensures the file exists before any child starts, and the parent checks that
    // the seed appears in every version it reads.
    write_setting("", "seed", "so that the file exists");
    for (int round = 0; round < rounds; ++round) {
        std::vector<pid_t> pids;
        for (int child = 0; child < children; ++child) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each child checks its own values and reports through its exit status. _exit
                // skips the atexit handlers and stdio flushing copied from the parent's test
                // runner.
                bool ok = true;
                for (int i = 0; i < writes; ++i) {
                    const std::string name = "r" + std::to_string(round) + "c" +
                                             std::to_string(child) + "w" + std::to_string(i);
                    write_setting("Race", name, name + "=value");
                    ok = ok && read_setting("Race", name) == name + "=value";
                }
                ::_exit(ok ? 0 : 1);
            }
            pids.push_back(pid);
        }
        // Reap the children while checking that every version of the file parses.
        std::vector<bool> done(pids.size(), false);
        // The file is parsed again on every pass while any child is alive. waitpid with WNOHANG
        // returns without blocking, so the parent keeps reading between reaps.
        for (std::size_t live = pids.size(); live > 0;) {
            const auto parsed = mirn::sys::parse_settings(read_bytes(file()));
            ASSERT_TRUE(parsed.problems.empty()) << parsed.problems.front().what;
            ASSERT_TRUE(parsed.tree.at(glint_key).contains("seed"));
            for (std::size_t i = 0; i < pids.size(); ++i) {
                int status = 0;
                if (done[i] || ::waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
                done[i] = true;
                --live;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "child " << i << " of round " << round << " read back a wrong value";
            }
        }
    }
    const auto tree = stored();
    ASSERT_TRUE(tree.contains(glint_key + "\\Race"));
    // Three rounds of four children with fifteen writes each give 180 distinct names, and every
    // one must be in the file.
    EXPECT_EQ(tree.at(glint_key + "\\Race").size(), std::size_t{rounds * children * writes});
    for (int round = 0; round < rounds; ++round) {
        for (int child = 0; child < children; ++child) {
            for (int i = 0; i < writes; ++i) {
                const std::string name = "r" + std::to_string(round) + "c" +
                                         std::to_string(child) + "w" + std::to_string(i);
                EXPECT_EQ(read_setting("Race", name), name + "=value");
            }
        }
    }
}

}  // namespace
