/*
 * Converts and formats chat text. It cuts typed lines to a UTF-16 length, labels own lines, links
 * addresses, time-stamps entries and strips markup. It also moves bytes between UTF-8, UTF-16 and
 * the legacy code page. Legacy conversion goes through iconv in convert; UTF-8 and UTF-16 go
 * through the xstd wide-string helpers.
 */
#include "app/chat_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/utf.h"

namespace qor {
namespace {

// The code page of peers too old for UTF-8: the Western one, until the
// language files name one of their own.
constexpr const char* legacy_code_page = "CP1252";

constexpr std::string_view client_label = "<b><font color=ff8040>Client<font color=000000> : </b>";
constexpr std::string_view desk_label = "<b><font color=007cC3>Desk<font color=000000> : </b>";

// Converts with iconv; a byte it cannot take becomes `replacement`.
std::string convert(std::string_view text, const char* to, const char* from,
                    std::string_view replacement) {
    iconv_t converter = iconv_open(to, from);
    // If iconv cannot open this pair of encodings, the text is returned unconverted.
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    std::string input(text);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
        char* out_at = buffer;
        std::size_t out_left = sizeof buffer;
        // Output goes out in 4096-byte chunks. E2BIG only means the chunk is full, so the loop
        // appends it and continues; any other error appends the replacement and skips one input
        // byte.
        const std::size_t result = iconv(converter, &in, &in_left, &out_at, &out_left);
        out.append(buffer, static_cast<std::size_t>(out_at - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that is no character of the source: skip it.
            out.append(replacement);
            ++in;
            --in_left;
        }
    }
    iconv_close(converter);
    return out;
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    std::u16string wide;
    // An odd trailing byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
        const auto low = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
        wide += static_cast<char16_t>(high << 8 | low);
    }
    return xstd::wide_to_utf8(wide);
}

}  // namespace

std::string cut_typed_line(std::string_view typed) {
    std::u16string wide = xstd::utf8_to_wide(typed);
    if (wide.size() <= max_typed_units) return xstd::wide_to_utf8(wide);
    std::size_t keep = max_typed_units;
    // A high surrogate at the cut would be half a character.
    if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
    wide.resize(keep);
    return xstd::wide_to_utf8(wide);
}

bool is_proxylog(std::string_view typed) { return typed.starts_with("proxylog"); }

std::string own_chat_line(bool is_client, std::string_view typed) {
    return std::string(is_client ? client_label : desk_label) + std::string(typed);
}

std::string with_links(std::string_view text) {
    static constexpr std::string_view scheme = "http://";
    std::string linked;
    std::size_t at = 0;
    for (std::size_t hit = text.find(scheme); hit != std::string_view::npos;
         hit = text.find(scheme, at)) {
        const std::size_t end = std::min(text.find(' ', hit), text.size());
        const std::string_view address = text.substr(hit, end - hit);
        linked.append(text.substr(at, hit - at));
        linked += "<font color=0000ff><a href=\"";
        linked.append(address);
        linked += "\">";
        linked.append(address);
        linked += "</a>";
        at = end;
    }
    linked.append(text.substr(at));
    return linked;
}

std::string chat_entry(std::string_view time_text, std::string_view line) {
    return "<cl><br><font size=89><font color=aaaaaa>" + std::string(time_text) + "<cl> " +
           std::string(line);
}

std::string time_of_day_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "00:00:00";
    // If localtime_r fails, the text stays 00:00:00.
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string plain_text(std::string_view markup) {
    std::string plain;
    std::size_t at = 0;
    while (at < markup.size()) {
        const std::size_t open = markup.find('<', at);
        // When no '<' remains, substr with npos copies the rest of the text.
        plain.append(markup.substr(at, open == std::string_view::npos ? open : open - at));
        if (open == std::string_view::npos) break;
        const std::size_t close = markup.find('>', open);
        if (close == std::string_view::npos) break;  // an unclosed tag runs to the end
        // "a<br>b<i>c" gives a, a line feed, then bc; a '<' with no '>' after it drops the rest of
        // the text.
        if (markup.substr(open, close - open + 1) == "<br>") plain += '\n';
        at = close + 1;
    }
    return plain;
}

std::string decode_chat_bytes(std::string_view bytes) {
    if (bytes.starts_with(utf8_mark)) {
        return xstd::wide_to_utf8(xstd::utf8_to_wide(bytes.substr(utf8_mark.size())));
    }
    // The mark is stripped before decoding. These checks must come before the legacy fallback,
    // because any bytes would otherwise be decoded as the code page.
    if (bytes.starts_with("\xFE\xFF")) return utf16_to_utf8(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return utf16_to_utf8(bytes.substr(2), false);
    return convert(bytes, "UTF-8", legacy_code_page, "\xEF\xBF\xBD");
}

std::string legacy_chat_bytes(std::string_view utf8) {
    // Valid UTF-8 first, so that only characters the code page lacks remain;
    // transliteration writes those as the nearest it has, or "?".
    const std::string valid = xstd::wide_to_utf8(xstd::utf8_to_wide(utf8));
    // The //TRANSLIT suffix asks iconv for the nearest forms; what still fails to convert is
    // written as ?.
    return convert(valid, (std::string(legacy_code_page) + "//TRANSLIT").c_str(), "UTF-8", "?");
}

// The comparison is byte-wise: "2.2" and "2" are below "2.3", and a legacy peer's empty version is
// below anything, so it too gets legacy text.
bool peer_needs_legacy_text(std::string_view version) { return version < "2.3"; }

}  // namespace qor
