/*
 * Strips markup to plain text plus, at most, a bold flag and one colour, and draws it unless
 * another painter is installed. paint_markup passes each call to the painter stored by
 * set_markup_painter when one is set, else to paint_plain. paint_plain reads the markup with
 * read_plain_markup and draws between a save and a restore of the device context.
 * read_plain_markup copies the characters outside tags and looks only at each tag's name up to its
 * first space.
 */
#include "ui/widgets/markup_text.h"

#include <cctype>
#include <utility>

namespace qor::ui {
namespace {

// Empty until set_markup_painter stores a painter; while empty, the plain painter is used.
markup_painter g_painter;  // set at GUI start

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "color=RRGGBB" (quotes and '#' allowed) inside a font tag.
std::optional<wsl::colour> colour_of_tag(std::string_view tag) {
    // Lowercased so "COLOR=" matches and hex letters only need the a to f arithmetic below.
    const std::string low = lower(tag);
    const std::size_t at = low.find("color=");
    if (at == std::string::npos) return std::nullopt;
    // Skips the six characters of "color=".
    std::size_t i = at + 6;
    while (i < low.size() && (low[i] == '"' || low[i] == '\'' || low[i] == '#')) ++i;
    // Fewer than six characters left means no colour: "color=#FFF" gives nullopt.
    if (i + 6 > low.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = i; k < i + 6; ++k) {
        const char c = low[k];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
    }
    // The top byte is red, the middle green and the low byte blue.
    return wsl::rgb(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value));
}

void paint_plain(wsl::dc& context, std::string_view markup, wsl::rect area, std::uint32_t format) {
    const plain_markup plain = read_plain_markup(markup);
    // Saved so that the bold font and the colour do not stay on the caller's context.
    const int saved = context.save_dc();
    if (plain.bold) {
        wsl::font_spec font = context.font();
        font.bold = true;
        context.select_font(font);
    }
    if (plain.colour) context.set_text_colour(*plain.colour);
    // Text with a line break needs multi-line drawing, so DT_SINGLELINE is cleared.
    if (plain.text.find('\n') != std::string::npos) format &= ~wsl::DT_SINGLELINE;
    context.draw_text(plain.text, area, format | wsl::DT_NOPREFIX);
    context.restore_dc(saved);
}

}  // namespace

plain_markup read_plain_markup(std::string_view markup) {
    plain_markup out;
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] != '<') {
            out.text.push_back(markup[i++]);
            continue;
        }
        const std::size_t end = markup.find('>', i);
        if (end == std::string_view::npos) {  // not a tag: shown as it is
            out.text.append(markup.substr(i));
            break;
        }
        const std::string_view tag = markup.substr(i + 1, end - i - 1);
        // "font color=..." yields "font"; closing tags such as "/b" match no name and are dropped.
        const std::string name = lower(tag.substr(0, tag.find(' ')));
        if (name == "b") out.bold = true;
        if (name == "br") out.text.push_back('\n');
        // A font tag without a readable colour leaves colour empty, so a later font tag can still
        // set it.
        if (name == "font" && !out.colour) out.colour = colour_of_tag(tag);
        i = end + 1;
    }
    return out;
}

void set_markup_painter(markup_painter painter) { g_painter = std::move(painter); }

void paint_markup(wsl::dc& context, std::string_view markup, wsl::rect area, std::uint32_t format) {
    if (g_painter) {
        g_painter(context, markup, area, format);
    } else {
        paint_plain(context, markup, area, format);
    }
}

}  // namespace qor::ui
