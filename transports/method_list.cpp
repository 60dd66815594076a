/*
 * Builds the flat list of connection attempts from the transport options. build_method_list makes
 * one destination_methods per destination host. Each one resolves its host and detects its web
 * proxies once, then appends methods for every port in turn. Whether a method is added depends on
 * whether the host resolved, which proxies were found and the option flags. Each builder numbers
 * its methods downward from its own priority and writes them straight into the shared output
 * vector.
 */
#include "transports/method_list.h"

#include <cstdint>
#include <string>

#include "core/format.h"
#include "transports/auto_transport_log.h"
#include "transports/destinations.h"
#include "transports/proxy_settings.h"

namespace mirn {
namespace {

constexpr std::int32_t first_priority = 1000;
constexpr std::uint16_t http_port = 80;
constexpr std::uint16_t https_port = 443;

// The options that shape the methods of every destination.
struct method_options {
    explicit method_options(const transport_options& options)
        : original(option_text(options, "original")),
          hwnd(option_text(options, "hwnd")),
          http_proxy(option_text(options, "http_proxy")),
          tunnel_port(option_number(options, "httpt_port")),
          udp_port(option_number(options, "udp_port")),
          nodirect(option_flag(options, "nodirect")),
          rudp(option_flag(options, "rudp")),
          http(option_flag(options, "http")),
          https(option_flag(options, "https")) {}

    std::string original;
    std::string hwnd;
    std::string http_proxy;
    std::uint16_t tunnel_port;  // H: 0 for none
    std::uint16_t udp_port;     // U: 0 for none
    bool nodirect;
    bool rudp;
    bool http;
    bool https;
};

// Appends the methods of one destination with falling priorities.
class destination_methods {
public:
    // Resolution and proxy detection happen here, once per destination, so every port of that
    // destination reuses them. A resolver result of 0 marks the host unresolved, and that switches
    // off every method that needs ip_.
    destination_methods(const method_options& options, std::string destination,
                        std::int32_t priority, const host_resolver& resolver,
                        std::vector<connect_method>& out)
        : options_(options), destination_(std::move(destination)), priority_(priority), out_(out) {
        log(auto_transport_log, (format("resolving [%1%]") % destination_).str());
        ip_ = resolver(destination_);
        if (ip_ != 0) {
            log(auto_transport_log,
                (format("[%1%] resolved to [%2%]") % destination_ % dotted_quad(ip_)).str());
        } else {
            log(auto_transport_log, (format("cannot resolve [%1%]") % destination_).str());
        }
        proxies_ = http_proxy_detect(destination_, options_.http_proxy, resolver);
    }

    // The call order is the order of falling priority within one port: direct methods first, then
    // WinINet, the HTTPS proxy and the tunnels. The WinINet methods carry the host name, not the
    // address, so they are added even when resolution failed.
    void add_for_port(std::uint16_t port) {
        add_direct(port);
        if (options_.https) {
            add({"wininet-https",
                 {destination_, options_.original, options_.hwnd},
                 {},
                 {},
                 {https_port, port}});
        }
        if (options_.http) {
            add({"wininet-http",
                 {destination_, options_.original, options_.hwnd},
                 {},
                 {},
                 {http_port, port}});
        }
        add_https_proxy(port);
        // https-direct can arise here from the tunnel port as well as from port 443 in add_direct.
        // https_direct_added_ keeps it to one per destination.
        if (resolved() && options_.https && port == options_.tunnel_port) add_https_direct();
        add_tunnels(port);
    }

private:
    bool resolved() const { return ip_ != 0; }

    // Post-decrement: the method takes the current priority and the next one gets one less. A
    // destination started at 999 gives 999, 998, 997.
    void add(connect_method method) {
        method.priority = priority_--;
        out_.push_back(std::move(method));
    }

    // Reliable UDP, SSL on 443 and plain TCP straight to the server.
    void add_direct(std::uint16_t port) {
        if (!resolved()) return;
        if (options_.rudp && !options_.nodirect && port == options_.udp_port) {
            add({"rudp", {}, {{ip_, port}}, {}, {}});
        }
        // Port 443 only ever gets SSL, and port 80 never gets plain TCP. Other ports get plain TCP
        // unless nodirect is set.
        if (port == https_port) {
            if (options_.https) add_https_direct();
        } else if (port != http_port && !options_.nodirect) {
            add({"direct", {}, {{ip_, port}}, {}, {}});
        }
    }

    // At most one per destination, always to port 443. The destination goes
    // along: the server's certificate must be issued for it.
    void add_https_direct() {
        if (https_direct_added_) return;
        https_direct_added_ = true;
        add({"https-direct", {destination_}, {{ip_, https_port}}, {}, {}});
    }

    // The proxy is always asked for the destination's port 443. For a port other than 443 and the
    // tunnel port, the HTTP tunnel runs inside that SSL stream and carries the real port.
    // Otherwise a plain SSL stream through the proxy is added.
    void add_https_proxy(std::uint16_t port) {
        if (!proxies_.https.known() || !options_.https) return;
        const std::string target = destination_ + ":" + std::to_string(https_port);
        if (port != https_port && port != options_.tunnel_port) {
            add({"httpt-https", {target, options_.original}, {proxies_.https}, {}, {port}});
        } else {
            add({"https", {target}, {proxies_.https}, {}, {}});
        }
    }

    // There are up to two tunnel ports: 80 when http is set, and the configured tunnel port. For
    // each one the proxied tunnel comes before the direct one, and both carry the real port.
    void add_tunnels(std::uint16_t port) {
        std::vector<std::uint16_t> tunnel_ports;
        if (options_.http) tunnel_ports.push_back(http_port);
        if (options_.tunnel_port != 0) tunnel_ports.push_back(options_.tunnel_port);
        for (const std::uint16_t tunnel : tunnel_ports) {
            if (proxies_.http.known()) {
                add({"httpt-proxy",
                     {destination_ + ":" + std::to_string(tunnel), options_.original},
                     {proxies_.http},
                     {},
                     {port}});
            }
            if (resolved()) {
                add({"httpt-direct", {options_.original}, {{ip_, tunnel}}, {}, {port}});
            }
        }
    }

    const method_options& options_;
    const std::string destination_;
    std::int32_t priority_;
    std::vector<connect_method>& out_;
    std::uint32_t ip_ = 0;
    proxy_endpoints proxies_;
    bool https_direct_added_ = false;
};

}  // namespace

std::vector<connect_method> build_method_list(const transport_options& options,
                                              const host_resolver& resolver) {
    const destination_list destinations = destinations_of(options);
    const method_options settings(options);
    std::vector<connect_method> methods;
    std::int32_t priority = first_priority;
    for (const std::string& destination : destinations.hosts) {
        // Each destination starts one below the previous one and gets a fresh builder, so the
        // https-direct guard resets per host. The builder holds references to settings and
        // methods, which outlive it.
        destination_methods builder(settings, destination, priority--, resolver, methods);
        for (const std::uint16_t port : destinations.ports) builder.add_for_port(port);
    }
    return methods;
}

}  // namespace mirn
