// Fuzzes the command packets that plugins give the host (host_command) and
// the requests those commands post for the GUI thread: the input is one
// command packet of plugin "fuzz", of which no library is loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/init.h"
#include "fuzz_check.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_host_services.h"

namespace {

// Services that take everything and keep only the posted requests.
class quiet_services : public qor::plugin_host_services {
public:
    void log(const std::string&) override {}
    void plugin_chat(const std::string&, bool) override {}
    int connection_status() const override { return 6; }
    std::string translate(const std::string& key) const override { return key; }
    const std::vector<std::string>& command_line_arguments() const override { return arguments_; }
    std::string configuration_value(const std::string&) const override { return {}; }
    void post_request(std::string request) override { requests.push_back(std::move(request)); }
    int message_box(std::int32_t, const std::string&, const std::string&, std::int32_t) override {
        return 1;
    }
    void layout_changed() override {}
    void load_language_files(const std::string&, bool, const std::vector<std::string>&) override {}
    bool is_client() const override { return true; }
    bool debug_mode() const override { return false; }
    std::int32_t main_window() const override { return 1; }
    std::string window_status() const override { return "normal"; }
    std::string peer_version() const override { return "3.0.4"; }
    std::optional<std::map<std::string, std::string>> plugin_options(
        const std::string&, const std::string&) const override {
        return std::nullopt;
    }
    void instance_taken_down(const std::string&, std::optional<int>) override {}

    std::vector<std::string> requests;

private:
    std::vector<std::string> arguments_;
};

qor::plugin_host& host(quiet_services& services) {
    static qor::plugin_host* instance = [&] {
        mirn::init();
        return new qor::plugin_host(services);
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quiet_services services;
    qor::plugin_host& h = host(services);
    const std::string packet(reinterpret_cast<const char*>(data), size);
    const int result = h.execute_command("fuzz", packet);
    // Command ids never reach the menu limit.
    qor_fuzz::check(result < static_cast<int>(qor::plugin_host::command_id_limit));
    for (const std::string& request : std::exchange(services.requests, {})) {
        qor_fuzz::check(h.handle_request(request));
    }
    return 0;
}
