#include "core/open_url.h"

#include <cstdlib>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "platform/sys/spawn.h"

namespace mirn {
namespace {

const log_category category{"open_url"};

// The arguments of one browser command with the address in place of the
// first "%s" among its arguments, or appended when there is none.
std::vector<std::string> browser_arguments(const std::string& command, const std::string& url) {
    std::vector<std::string> argv = xstd::split(" \t", command);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (const auto placeholder = argv[i].find("%s"); placeholder != std::string::npos) {
            argv[i].replace(placeholder, 2, url);
            return argv;
        }
    }
    argv.push_back(url);
    return argv;
}

bool start(const std::vector<std::string>& argv) {
    std::string error;
    if (sys::spawn_detached(argv, error) >= 0) return true;
    log(category, "cannot start '" + argv.front() + "': " + error);
    return false;
}

bool start_registered_browser(const std::string& url) {
    const char* browsers = std::getenv("BROWSER");
    if (!browsers) return false;
    for (const std::string& command : xstd::split(":", browsers)) {
        if (xstd::trim(" \t", command).empty()) continue;
        if (start(browser_arguments(command, url))) return true;
    }
    return false;
}

}  // namespace

void open_url(const std::string& url, bool use_registered_browser) {
    // A leading "-" would make the browser or xdg-open read the address as an option.
    if (url.empty() || url.front() == '-') {
        log(category, "not opening '" + url + "': not a web address");
        return;
    }
    if (use_registered_browser && start_registered_browser(url)) return;
    start({"xdg-open", url});
}

}  // namespace mirn
