// Fuzzes the rich-text reader and the line taker: any bytes read without
// crashing; reading them in two parts gives the runs of reading them whole;
// sizes stay within their bounds and links name a known URL; laying the
// text out in a narrow width ends, places each text run's bytes once, in
// order, and splits no character of valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf.h"
#include "fuzz/fuzz_check.h"
#include "ui/rich_text/rich_layout.h"

namespace {

// Every code point 7 pixels per 8 points; heights in proportion.
class even_measurer : public qor::ui::rich_measurer {
public:
    int text_width(const wsl::font_spec& font, std::string_view utf8) override {
        int characters = 0;
        for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
        return static_cast<int>(characters * 7 * font.points / 8);
    }
    qor::ui::font_height height_of(const wsl::font_spec& font) override {
        return {static_cast<int>(font.points), static_cast<int>(font.points / 4)};
    }
    std::optional<wsl::size> image_size(std::string_view texture) override {
        if (texture.empty()) return std::nullopt;
        return wsl::size{static_cast<int>(texture.size()), 9};
    }
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `text` is valid UTF-8 (decoding it changes nothing): only there do
// character boundaries mean anything.
bool valid_utf8(const std::string& text) { return xstd::wide_to_utf8(xstd::utf8_to_wide(text)) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qor::ui;
    using qor_fuzz::check;
    if (size == 0) return 0;
    const std::size_t split = data[0] % size;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t at = std::min(split, input.size());

    const rich_document whole(input);
    rich_document parts(input.substr(0, at));
    parts.append(input.substr(at));
    check(parts.markup() == whole.markup());
    check(parts.items().size() == whole.items().size());
    check(parts.links() == whole.links());
    std::size_t text_bytes = 0;
    for (std::size_t i = 0; i < whole.items().size(); ++i) {
        const rich_item& item = whole.items()[i];
        check(item.kind == parts.items()[i].kind && item.text == parts.items()[i].text);
        check(item.style == parts.items()[i].style);
        check(item.style.scale >= min_rich_scale && item.style.scale <= max_rich_scale);
        check(item.style.link < static_cast<int>(whole.links().size()));
        if (item.kind == rich_item_kind::text) {
            check(!item.text.empty());
            text_bytes += item.text.size();
        }
    }
    check(text_bytes <= input.size());

    even_measurer measurer;
    const int width = 1 + data[0] % 64;
    const rich_layout layout = lay_out_rich_text(whole, wsl::dialog_font(), width, measurer);
    bool started = false;
    std::size_t item = 0, offset = 0;  // where the next text piece must start
    for (const rich_line& line : layout.lines) {
        for (const rich_piece& piece : line.pieces) {
            const rich_item& placed = whole.items()[piece.item];
            if (placed.kind != rich_item_kind::text) continue;
            if (!started || piece.item != item) {
                check(piece.begin == 0);
                check(!started || (piece.item > item && offset == whole.items()[item].text.size()));
                started = true;
                item = piece.item;
            } else {
                check(piece.begin == offset);
            }
            check(piece.end > piece.begin && piece.end <= placed.text.size());
            check(piece.end == placed.text.size() || !is_continuation(placed.text[piece.end]) ||
                  !valid_utf8(placed.text));
            offset = piece.end;
        }
    }
    // The last text run is placed to its end.
    std::size_t last_text = whole.items().size();
    for (std::size_t i = 0; i < whole.items().size(); ++i) {
        if (whole.items()[i].kind == rich_item_kind::text) last_text = i;
    }
    if (last_text < whole.items().size()) {
        check(started && item == last_text && offset == whole.items()[item].text.size());
    }
    return 0;
}
