#pragma once
// The host table a plugin got at `init`, with the calls the example plugins
// make through it. Uses nothing of the program but the plugin headers: each
// example plugin is a product of its own.

#include <cstddef>
#include <string>

#include "plugins/host/qorglint_packet.h"
#include "plugins/host/qorglint_plugin.h"

namespace qorglint_examples {

class host_link {
public:
    explicit host_link(const char* plugin_name) : name_(plugin_name) {}

    // At `init`; the table stays valid for the life of the process.
    void attach(const qorglint_host_interface* host) { host_ = host; }
    bool attached() const { return host_ != nullptr; }
    const char* name() const { return name_; }

    // "<name> text" in the program's log.
    void log(const std::string& text) const {
        if (host_) host_->host_log(name_, text.c_str());
    }
    // A plain chat notice on this side only.
    void notice(const std::string& text) const {
        if (host_) host_->host_chat(nullptr, text.c_str(), 0);
    }
    // Bytes for the twin on the other side.
    void send(const std::string& bytes) const {
        if (host_) host_->host_send(name_, bytes.data(), static_cast<int>(bytes.size()));
    }
    int command(const qorglint::packet_builder& packet) const {
        return host_ ? host_->host_command(name_, packet.data(), packet.size()) : 0;
    }
    // The command-line argument after `key`, else its configuration value;
    // "" when neither is set.
    std::string config(const char* key) const {
        if (!host_) return {};
        char buffer[4096];
        buffer[0] = '\0';
        host_->host_get_config(key, buffer, sizeof buffer);
        return std::string(buffer);
    }

private:
    const char* const name_;
    const qorglint_host_interface* host_ = nullptr;
};

}  // namespace qorglint_examples
