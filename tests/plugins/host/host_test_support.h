/*
 * Provides scratch_folder, a unique temporary directory removed with everything in it at the end,
 * and recording_services, a plugin_host_services whose answers come from public fields the test
 * sets and whose calls are appended to vectors. probe_module copies a built probe library into
 * such a folder, opens it with dlopen and reaches its exported probe_* functions. The test sets
 * the probe up through these functions before the host loads the same path, then reads the probe's
 * journal afterwards.
 */
#pragma once
// What the plugin host tests share: services that record what the host asks
// of the session, and the probe plugin loaded from a copy of its own.

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugins/host/plugin_host_services.h"
#include "plugins/host/qorglint_plugin.h"

namespace host_test {

namespace fs = std::filesystem;

// A folder of its own, removed with everything in it at the end.
class scratch_folder {
public:
    // mkdtemp replaces the XXXXXX in place and creates the directory under that unique name, which
    // is why the pattern is a writable std::string.
    scratch_folder() {
        std::string pattern = (fs::temp_directory_path() / "qor-plugin-host-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload of remove_all keeps the destructor from throwing when removal fails.
    ~scratch_folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class recording_services : public qor::plugin_host_services {
public:
    // The vectors filled by the callbacks are shared with host threads, so each append takes
    // lock_.
    void log(const std::string& line) override {
        std::lock_guard guard(lock_);
        log_lines.push_back(line);
    }
    void plugin_chat(const std::string& text, bool own) override {
        std::lock_guard guard(lock_);
        chat_lines.push_back((own ? "own " : "message ") + text);
    }
    // status is atomic because host threads read it while a test changes it, as the send test does
    // between calls.
    int connection_status() const override { return status.load(); }
    // A missing key throws rather than returning empty; the host turns that into -1, as the
    // translate test expects.
    std::string translate(const std::string& key) const override {
        auto found = texts.find(key);
        if (found == texts.end()) throw std::runtime_error("no text for " + key);
        return found->second;
    }
    const std::vector<std::string>& command_line_arguments() const override { return arguments; }
    // An absent key and an empty value both come back as an empty string.
    std::string configuration_value(const std::string& key) const override {
        auto found = configuration.find(key);
        return found == configuration.end() ? std::string() : found->second;
    }
    void post_request(std::string request) override {
        std::lock_guard guard(lock_);
        requests.push_back(std::move(request));
    }
    // Each box is recorded as "owner text_key caption_key type", and the answer is box_answer, 6
    // unless a test changes it.
    int message_box(std::int32_t owner, const std::string& text_key,
                    const std::string& caption_key, std::int32_t type) override {
        std::lock_guard guard(lock_);
        boxes.push_back(std::to_string(owner) + " " + text_key + " " + caption_key + " " +
                        std::to_string(type));
        return box_answer;
    }
    // layout_changes is atomic, so this call needs no lock.
    void layout_changed() override { ++layout_changes; }
    void load_language_files(const std::string& folder, bool overwrite,
                             const std::vector<std::string>& languages) override {
        std::lock_guard guard(lock_);
        std::string line = folder + (overwrite ? " overwrite" : " keep");
        for (const std::string& language : languages) line += " " + language;
        language_loads.push_back(line);
    }
    bool is_client() const override { return client; }
    bool debug_mode() const override { return debug; }
    std::int32_t main_window() const override { return window; }
    std::string window_status() const override { return window_state; }
    std::string peer_version() const override { return version; }
    // Options are looked up under "name/phase"; with no entry the result is nullopt, not an empty
    // map.
    std::optional<std::map<std::string, std::string>> plugin_options(
        const std::string& name, const std::string& phase) const override {
        auto found = options.find(name + "/" + phase);
        if (found == options.end()) return std::nullopt;
        return found->second;
    }
    // Records the call and always returns 0; args is left unchanged.
    int window_command(const std::string& caller, const std::string& name, std::string& args) override {
        std::lock_guard guard(lock_);
        window_commands.push_back(caller + " " + name + " " + args);
        return 0;
    }
    // A channel is recorded as " N" and no channel as " none", e.g. "probe 5" or "probe none".
    void instance_taken_down(const std::string& name, std::optional<int> channel) override {
        std::lock_guard guard(lock_);
        taken_down.push_back(name + (channel ? " " + std::to_string(*channel) : " none"));
    }

    // Matches any part of any logged line, not whole lines.
    bool logged(const std::string& part) {
        std::lock_guard guard(lock_);
        for (const std::string& line : log_lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // std::exchange empties the list under the lock, so each request is returned only once.
    std::vector<std::string> take_requests() {
        std::lock_guard guard(lock_);
        return std::exchange(requests, {});
    }

    // What the host is given.
    std::atomic<int> status{0};
    std::map<std::string, std::string> texts;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> configuration;
    int box_answer = 6;
    bool client = true;
    bool debug = false;
    std::int32_t window = 4711;
    std::string window_state = "normal";
    std::string version = "3.0.4";
    std::map<std::string, std::map<std::string, std::string>> options;  // "name/phase"

    // What the host did; guarded by lock_ where threads meet.
    std::vector<std::string> log_lines;
    std::vector<std::string> chat_lines;
    std::vector<std::string> requests;
    std::vector<std::string> boxes;
    std::vector<std::string> language_loads;
    std::vector<std::string> taken_down;
    std::vector<std::string> window_commands;  // caller, name, the argument bytes
    std::atomic<int> layout_changes{0};

private:
    std::mutex lock_;
};

// A copy of a probe plugin in a folder of its own, opened by the test too,
// so that it can set the probe up before the host loads it and read what
// the probe recorded.
class probe_module {
public:
    // copy_file with default options fails when the target already exists, so each file name can
    // be used once per folder. RTLD_NOW resolves every symbol when the library is opened, and a
    // failure throws dlerror's text.
    probe_module(const char* built, const scratch_folder& folder, const std::string& file_name)
        : path_((folder.path() / file_name).string()) {
        fs::copy_file(built, path_);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(dlerror());
    }
    // The library stays loaded, as the host leaves it.
    const std::string& path() const { return path_; }

    // The caller chooses the signature, which has to match the probe's export; a missing symbol
    // throws instead of returning null.
    template <class Function>
    Function function(const char* name) const {
        void* address = dlsym(handle_, name);
        if (!address) throw std::runtime_error(std::string("probe lacks ") + name);
        return reinterpret_cast<Function>(address);
    }

    void set_init_result(int result) const {
        function<void (*)(int)>("probe_set_init_result")(result);
    }
    void set_check_peer(int answer) const {
        function<void (*)(int)>("probe_set_check_peer")(answer);
    }
    const qorglint_host_interface* host() const {
        return function<const qorglint_host_interface* (*)()>("probe_host")();
    }
    // A first call with a null buffer and size 0 returns the journal's length; the buffer gets one
    // more byte for the terminator, which is dropped after the second call. A journal "a\nb" gives
    // 3, a 4-byte buffer, and the lines "a" and "b".
    std::vector<std::string> journal() const {
        auto read = function<int (*)(char*, int)>("probe_journal");
        std::string text(static_cast<std::size_t>(read(nullptr, 0)) + 1, '\0');
        read(text.data(), static_cast<int>(text.size()));
        text.pop_back();
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }
    void clear_journal() const { function<void (*)()>("probe_clear_journal")(); }
    // The bool is passed as an int, 1 or 0.
    void hold_receive(bool hold) const { function<void (*)(int)>("probe_hold_receive")(hold); }
    void await_waiting_receives(int count) const {
        function<void (*)(int)>("probe_await_waiting_receives")(count);
    }
    long last_receive_thread() const {
        return function<long (*)()>("probe_last_receive_thread")();
    }
    int load_extra(std::uint64_t module_offset) const {
        return function<int (*)(std::uint64_t)>("probe_load_extra")(module_offset);
    }

private:
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace host_test
