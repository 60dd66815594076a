/*
 * Finds the web proxies for a destination from several sources in turn and gives them as a list
 * string. discover_proxy_list tries a "pac+URL" proxy variable, then the environment's list, then
 * WPAD when wpad_wanted() holds, then libproxy. The slow sources, WPAD and libproxy, run through
 * answer_within, which starts a detached thread and waits on a shared bounded_answer for at most a
 * fixed time. libproxy is asked for the destination's http and https URLs. A pac+ address it
 * returns is run by pac_proxy_list, and proxy_for_scheme picks the item for that URL.
 */
#include "transports/proxy_discovery.h"

#include <proxy.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/format.h"
#include "transports/auto_transport_log.h"
#include "transports/pac_proxy.h"
#include "transports/proxy_settings.h"
#include "transports/wpad.h"

namespace mirn {
namespace {

void log_line(const std::string& text) { log(auto_transport_log, text); }

// What the asking thread and the waiting one share; the last of them to let
// go frees it, so a waiter that gave up leaves nothing dangling.
struct bounded_answer {
    std::mutex mutex;
    std::condition_variable done_signal;
    // Set and read only under mutex; the wait's predicate checks it, so neither a spurious wakeup
    // nor a notify that comes before the wait is missed.
    bool done = false;
    std::string text;
};

// libproxy's answer for one URL: "scheme://host:port" items, "direct://"
// for none.
// "scheme://host/" to "host".
std::string destination_of(const std::string& url) {
    const std::size_t start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

std::optional<std::string> first_web_proxy(pxProxyFactory* factory, const std::string& url) {
    // A null list is treated as no proxy.
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    if (proxies == nullptr) return std::nullopt;
    std::optional<std::string> found;
    for (char** item = proxies; *item != nullptr && !found; ++item) {
        const std::string proxy = *item;
        if (proxy.rfind("direct://", 0) == 0) break;
        // The desktop's automatic configuration, which libproxy cannot run.
        if (const std::string pac = pac_url_of(proxy); !pac.empty()) {
            const std::string list = pac_proxy_list(pac, destination_of(url), system_pac_helpers());
            // The script's list may hold two items; the one for this URL's scheme is taken, else
            // the other. An empty choice is reset so the next libproxy item is tried.
            found = proxy_for_scheme(list, url.rfind("https:", 0) == 0);
            if (found->empty()) found.reset();
            continue;
        }
        // Any other item is read as a proxy variable's value; one it cannot use leaves found empty
        // and the loop goes on.
        found = proxy_from_variable("libproxy", proxy);
    }
    // Freed on every path once the list was non-null.
    px_proxy_factory_free_proxies(proxies);
    return found;
}

std::string ask_libproxy(const std::string& destination) {
    pxProxyFactory* factory = px_proxy_factory_new();
    // Without a factory there is nothing to ask and the list is "".
    if (factory == nullptr) return {};
    std::string list;
    for (const char* scheme : {"http", "https"}) {
        const std::optional<std::string> proxy =
            first_web_proxy(factory, std::string(scheme) + "://" + destination + "/");
        if (!proxy) continue;
        if (!list.empty()) list += ';';
        list += std::string(scheme) + "=" + *proxy;
    }
    // One factory serves both schemes and is freed after both.
    px_proxy_factory_free(factory);
    return list;
}

}  // namespace

std::optional<std::string> answer_within(std::function<std::string()> ask,
                                         std::chrono::milliseconds wait) {
    // The thread holds its own shared pointer, so after a timeout it still writes into a live
    // object; whichever side lets go last frees it.
    const auto answer = std::make_shared<bounded_answer>();
    try {
        // Detached: on a timeout the waiter returns at once and the thread runs on until ask
        // returns.
        std::thread([answer, ask = std::move(ask)] {
            std::string text = ask();
            const std::lock_guard<std::mutex> guard(answer->mutex);
            answer->text = std::move(text);
            answer->done = true;
            answer->done_signal.notify_all();
        }).detach();
    } catch (const std::exception& e) {
        log_line((format("cannot start a thread to wait for: %1%") % e.what()).str());
        return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(answer->mutex);
    // Returns false only when the time ran out with done still false.
    if (!answer->done_signal.wait_for(lock, wait, [&] { return answer->done; })) return std::nullopt;
    // The text is copied out while the lock is still held.
    return answer->text;
}

std::string libproxy_proxy_list(const std::string& destination, std::chrono::milliseconds wait) {
    const std::optional<std::string> list =
        answer_within([destination] { return ask_libproxy(destination); }, wait);
    if (!list) {
        log_line((format("libproxy did not answer within %1% ms: no proxy from it") % wait.count()).str());
        return {};
    }
    if (!list->empty()) log_line((format("proxy from libproxy: [%1%]") % *list).str());
    return *list;
}

std::string wpad_list_within(const std::string& destination, const environment_lookup& lookup,
                             std::chrono::milliseconds wait) {
    // The domain is read here, on the calling thread; the thread captures only copies, because it
    // may outlive this call and `lookup`.
    const std::string domain = machine_wpad_domain(lookup);
    const std::optional<std::string> list = answer_within(
        [destination, domain] { return wpad_proxy_list(destination, domain, system_pac_helpers()); }, wait);
    if (!list) {
        log_line((format("WPAD did not answer within %1% ms: no proxy from it") % wait.count()).str());
        return {};
    }
    // Unlike libproxy's, a WPAD list is not logged here.
    return *list;
}

std::string discover_proxy_list(const std::string& destination, const environment_lookup& lookup) {
    // "pac+URL" in a proxy variable: the script decides.
    if (const std::optional<std::string> value =
            first_set(lookup, {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})) {
        if (const std::string pac = pac_url_of(*value); !pac.empty()) {
            // A pac+ value ends discovery even when the script gives "", so no other source is
            // tried.
            return pac_proxy_list(pac, destination, system_pac_helpers());
        }
    }
    // Set variables decide, even when they exempt the destination.
    if (std::optional<std::string> list = environment_proxy_list(destination, lookup)) return *list;
    if (wpad_wanted()) {
        // An empty WPAD answer falls through to libproxy.
        if (std::string list = wpad_list_within(destination, lookup, wpad_wait); !list.empty()) return list;
    }
    return libproxy_proxy_list(destination, libproxy_wait);
}

std::string discover_proxy_list(const std::string& destination) {
    // The process's own environment serves as the lookup.
    return discover_proxy_list(destination, &process_environment);
}

std::string proxy_for_scheme(const std::string& list, bool secure) {
    // For "https=b:2" the whole text stands as the http item and is cleared below, so a plain HTTP
    // request falls back to the https item.
    proxy_texts texts = split_proxy_setting(list);
    // Without an item for plain HTTP the whole text stands for it, which
    // is a proxy only when it is not a list of pairs.
    if (texts.http == list && list.find('=') != std::string::npos) texts.http.clear();
    const std::string& wanted = secure ? texts.https : texts.http;
    // The other scheme's item is the fallback; "" only when both are empty.
    return wanted.empty() ? (secure ? texts.http : texts.https) : wanted;
}

}  // namespace mirn
