/*
 * Downloads a logo on its own thread and hands the written file's name to the GUI thread. run
 * takes the host for the log and the proxy lookup and derives the file name from the address. It
 * then downloads with size and time limits, writes into the current folder, and only then stores
 * the name under the mutex. take_file gives that name out once. Each failure is logged and leaves
 * no name.
 */
#include "app/logo_download.h"

#include <fstream>
#include <utility>

#include "rpt/error_text.h"
#include "transports/proxy_discovery.h"
#include "transports/wininet_simple.h"

namespace qor {
namespace {

// The host of "scheme://host[:port]/path", for the log and the proxy.
std::string host_of(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return "";
    const std::size_t end = url.find_first_of(":/?#", start + 3);
    return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

}  // namespace

std::optional<std::string> logo_file_name(const std::string& url) {
    std::string path = url;
    if (const std::size_t end = path.find_first_of("?#", path.find("://") + 1); end != std::string::npos) {
        path.resize(end);
    }
    const std::size_t start = path.find("://");
    const std::size_t after_host = start == std::string::npos ? 0 : path.find('/', start + 3);
    if (after_host == std::string::npos) return std::nullopt;  // no path at all
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

logo_download::logo_download(std::string url, std::function<void(const std::string&)> log)
    : thread(false, "logo download"), url_(std::move(url)), log_(std::move(log)) {}

logo_download::~logo_download() { synchronize(); }

std::optional<std::string> logo_download::take_file() {
    std::lock_guard guard(lock_);
    return std::exchange(file_, std::nullopt);
}

void logo_download::run() {
    const std::string host = host_of(url_);
    log_("starting url download :" + host);
    const std::optional<std::string> name = logo_file_name(url_);
    if (!name) {
        log_("error setting bmp: the address " + url_ + " names no file");
        return;
    }
    std::string body;
    try {
        const bool secure = url_.rfind("https://", 0) == 0;
        // Any exception from the download or the proxy lookup is logged with its text, and no file
        // is written.
        body = mirn::download_small(url_, {max_bytes, time_limit},
                                    mirn::proxy_for_scheme(mirn::discover_proxy_list(host), secure));
    } catch (...) {
        log_("error downloading file " + mirn::current_error_text());
        return;
    }
    // trunc overwrites a file of the same name in the current folder.
    std::ofstream out(*name, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    // Tested after close, so a failed write and a failed close are both caught.
    if (!out) {
        log_("error setting bmp: " + *name + " cannot be written");
        return;
    }
    std::lock_guard guard(lock_);
    // Set only after a complete write, so take_file never sees a half-written file.
    file_ = *name;
}

}  // namespace qor
