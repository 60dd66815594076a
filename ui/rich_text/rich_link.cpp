/*
 * Decides whether a rich-text link may be opened and opens it. link_may_open lets any non-empty
 * address of the program's own text through, but an address from text from elsewhere needs an
 * http, https or mailto prefix, in any letter case, with something after it. open_rich_link logs
 * either the refusal or the opening, and passes allowed addresses to open_url.
 */
#include "ui/rich_text/rich_link.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/log.h"
#include "core/open_url.h"

namespace qor::ui {
namespace {

const mirn::log_category category{"rich_text"};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool link_may_open(std::string_view url, bool text_from_elsewhere) {
    if (url.empty()) return false;
    if (!text_from_elsewhere) return true;
    // Web pages and mail: nothing that runs or reads a local file.
    constexpr std::array<std::string_view, 3> web{"http://", "https://", "mailto:"};
    return std::any_of(web.begin(), web.end(), [&](std::string_view scheme) {
        // A bare scheme is refused: "mailto:" alone (7 bytes) fails, while "mailto:a" passes.
        return starts_with_ignoring_case(url, scheme) && url.size() > scheme.size();
    });
}

bool open_rich_link(const std::string& url, bool text_from_elsewhere) {
    if (!link_may_open(url, text_from_elsewhere)) {
        mirn::log(category, "refusing to open the link '" + url + "': only http, https and mailto links "
                            "of text from elsewhere are opened");
        return false;
    }
    mirn::log(category, "opening the link '" + url + "'");
    mirn::open_url(url, true);
    return true;
}

}  // namespace qor::ui
