#pragma once
// plugin: an instance of a loaded plugin for the current session (a "pin").
// Created connected = false; the negotiation with the other side connects
// it. Any thread may read it; `connected` and the protocol flags are atomic,
// the set of additional plugins is written only while the instance is being
// created, before it is shared.

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "plugins/host/qorglint_plugin.h"

namespace qor {

class plugin_lib;

class plugin {
public:
    plugin(std::shared_ptr<plugin_lib> lib, int list_index);

    plugin(const plugin&) = delete;
    plugin& operator=(const plugin&) = delete;

    // The exports when `connected` equals `expected`; otherwise throws code
    // 20005 from "plugin::get".
    const qorglint_plugin_exports& get(bool expected) const;

    const std::string& name() const;
    const std::shared_ptr<plugin_lib>& lib() const { return lib_; }
    // The index of its entry in the session's plugin list; -1 for none.
    int list_index() const { return list_index_; }

    bool connected() const { return connected_.load(); }
    void set_connected(bool connected) { connected_.store(connected); }
    int proto_flags() const { return proto_flags_.load(); }
    void set_proto_flags(int flags) { proto_flags_.store(flags); }
    // Cleared when the plugin is first offered to the other side.
    bool negotiation_pending() const { return negotiation_pending_.load(); }
    void set_negotiation_pending(bool pending) { negotiation_pending_.store(pending); }

    const std::set<std::string>& additional_plugins() const { return additional_plugins_; }
    void add_additional_plugin(const std::string& name) { additional_plugins_.insert(name); }

private:
    const std::shared_ptr<plugin_lib> lib_;
    const int list_index_;
    std::atomic<bool> connected_{false};
    std::atomic<int> proto_flags_{0};
    std::atomic<bool> negotiation_pending_{true};
    std::set<std::string> additional_plugins_;
};

}  // namespace qor
