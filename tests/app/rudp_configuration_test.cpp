// The keys that turn reliable UDP on: off by default; when on, the method
// list holds "rudp" first for the server port that equals its port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/connection_params.h"
#include "transports/method_list.h"

namespace {

// The plain TCP and reliable-UDP methods, with their ports, in list order.
std::vector<std::string> method_names(const std::string& ini, const std::string& target) {
    const qor::configuration c =
        qor::read_configuration(sys::ini_file::parse(ini), qor::role::client, false);
    const qor::option_map params = qor::make_connection_params(target, c, "", 0);
    const auto methods = mirn::build_method_list(
        transport_options(params.begin(), params.end()),
        [](const std::string&) -> std::uint32_t { return 0x7F000001; });
    std::vector<std::string> names;
    for (const auto& m : methods) {
        if (m.name != "rudp" && m.name != "direct") continue;  // the tunnels do not change here
        names.push_back(m.name + ":" + std::to_string(m.addresses.empty() ? 0 : m.addresses[0].port));
    }
    return names;
}

TEST(RudpConfiguration, KeysDecideWhetherAndWhereReliableUdpIsTried) {
    struct row {
        const char* what;
        const char* ini;
        const char* target;
        std::vector<std::string> methods;
    };
    const std::vector<row> rows = {
        {"off by default", "[QORClientGlim]\n", "relay:7615", {"direct:7615"}},
        {"on, default port", "[QORClientGlim]\nTransportUseRUDP=true\n", "relay:7615",
         {"rudp:7615", "direct:7615"}},
        {"on, its own port", "[QORClientGlim]\nTransportUseRUDP=TRUE\nTransportRUDPPort=9000\n",
         "relay:7615,9000", {"direct:7615", "rudp:9000", "direct:9000"}},
        {"on, no server port matches", "[QORClientGlim]\nTransportUseRUDP=TRUE\nTransportRUDPPort=9000\n",
         "relay:7615", {"direct:7615"}},
        {"any other value is off", "[QORClientGlim]\nTransportUseRUDP=yes\n", "relay:7615",
         {"direct:7615"}},
    };
    for (const row& r : rows) EXPECT_EQ(method_names(r.ini, r.target), r.methods) << r.what;
}

}  // namespace
