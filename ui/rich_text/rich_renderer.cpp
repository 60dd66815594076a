/*
 * Measures and draws rich text on a device context. draw saves the context's font, colour and
 * background mode, then takes the context's font and colour as the base that item styles derive
 * from. It lays the document out at the area's width and places each line by the vertical and
 * horizontal alignment, collecting link rectangles as it goes. draw_line reads base_ and
 * base_colour_, which only draw sets, so it runs only inside draw. measure and draw share the
 * layout cache. The free functions route through one renderer per thread.
 */
#include "ui/rich_text/rich_renderer.h"

#include <algorithm>
#include <climits>

#include "platform/wsl/constants.h"

namespace qor::ui {
namespace {

// Every piece is already placed on its line, so text is drawn on one line, with '&' shown
// literally and without clipping to its rectangle.
constexpr std::uint32_t run_format = wsl::DT_SINGLELINE | wsl::DT_NOPREFIX | wsl::DT_NOCLIP;
constexpr std::string_view ellipsis = "...";

// The byte offset where the code point before `end` starts.
std::size_t previous_character(std::string_view text, std::size_t end) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. For "aé" (61 C3 A9)
    // with end 3, it returns 1.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The top of the part of the context that can be seen: lines ending above
// it need no drawing. Only known without a transform.
int visible_top(wsl::dc& context) {
    // Under a non-identity transform the clip cannot be compared with line positions, so INT_MIN
    // makes every line be drawn. An empty clip gives the same result.
    if (!(context.world_transform() == wsl::xform{})) return INT_MIN;
    const wsl::region clip = context.clip_region();
    return clip.empty() ? INT_MIN : clip.bounds().top;
}

// Puts the context's font, colour and background mode back when drawing ends.
class context_state {
public:
    explicit context_state(wsl::dc& context)
        : context_(context), font_(context.font()), colour_(context.text_colour()),
          bk_mode_(context.set_bk_mode(wsl::TRANSPARENT)) {}
    ~context_state() {
        context_.select_font(font_);
        context_.set_text_colour(colour_);
        context_.set_bk_mode(bk_mode_);
    }
    context_state(const context_state&) = delete;
    context_state& operator=(const context_state&) = delete;

private:
    wsl::dc& context_;
    wsl::font_spec font_;
    wsl::colour colour_;
    int bk_mode_;
};

}  // namespace

rich_text_renderer::rich_text_renderer(const skin_data& skin) : skin_(skin), measurer_(skin) {}

wsl::size rich_text_renderer::measure(wsl::dc& context, const rich_document& text, int width) {
    return measure(context.font(), text, width);
}

wsl::size rich_text_renderer::measure(const wsl::font_spec& font, const rich_document& text, int width) {
    const rich_layout layout = lay_out_rich_text(text, font, width, measurer_, cache_);
    return {layout.width, layout.height};
}

void rich_text_renderer::draw_line(wsl::dc& context, const rich_document& text, const rich_line& line,
                                   wsl::point at, std::vector<rich_link_area>* links) {
    // All pieces share the line's baseline. Each text rectangle spans its own font's ascent and
    // descent around that baseline, so a smaller font sits lower in the line.
    const int baseline = at.y + line.ascent;
    for (const rich_piece& piece : line.pieces) {
        const rich_item& item = text.items()[piece.item];
        const int left = at.x + piece.x;
        if (item.kind == rich_item_kind::image) {
            skin_.draw_texture_at(context.cairo(), item.text, left, baseline);
        } else {
            const wsl::font_spec font = item.style.font(base_);
            const font_height height = measurer_.height_of(font);
            context.select_font(font);
            context.set_text_colour(item.style.text_colour(base_colour_));
            wsl::rect place{left, baseline - height.ascent, left + piece.width, baseline + height.descent};
            context.draw_text(std::string_view(item.text).substr(piece.begin, piece.end - piece.begin), place,
                              run_format);
        }
        if (links != nullptr && item.style.link >= 0) {
            links->push_back({{left, at.y, left + piece.width, at.y + line.height()},
                              text.links()[static_cast<std::size_t>(item.style.link)]});
        }
    }
}

wsl::size rich_text_renderer::draw(wsl::dc& context, const rich_document& text, const wsl::rect& area,
                                   int alignment, int vertical_alignment, std::vector<rich_link_area>* links,
                                   wsl::rect* bounds) {
    const context_state restore(context);
    base_ = context.font();
    base_colour_ = context.text_colour();
    // A single-line draw stops the layout after one line, so layout.more tells whether the
    // ellipsis is needed.
    const std::size_t max_lines = alignment == rich_single_line ? 1 : SIZE_MAX;
    const rich_layout layout = lay_out_rich_text(text, base_, area.width(), measurer_, cache_, max_lines);

    int top = area.top;
    // Centring adds half the leftover height: an area 100 high with a layout 30 high puts the top
    // 35 below area.top. Text taller than the area gives a negative offset and starts above it.
    if (vertical_alignment == rich_valign_centre) top += (area.height() - layout.height) / 2;
    if (vertical_alignment == rich_valign_bottom) top += area.height() - layout.height;
    const int hidden_above = visible_top(context);

    wsl::rect block{};
    int y = top;
    for (const rich_line& line : layout.lines) {
        // Lines starting at or below the area's bottom are neither drawn nor counted in bounds. A
        // line that starts inside the area may still run past its bottom.
        if (y >= area.bottom) break;
        const int free = area.width() - line.width;
        const int x = area.left + (alignment == rich_align_centre  ? free / 2
                                   : alignment == rich_align_right ? free
                                                                   : 0);
        // Lines wholly above the visible clip are skipped but still counted in bounds.
        if (y + line.height() > hidden_above) draw_line(context, text, line, {x, y}, links);
        // An empty line still counts as at least one pixel wide and high, so it extends the block.
        block = block.bounds_with({x, y, x + std::max(line.width, 1), y + std::max(line.height(), 1)});
        if (alignment == rich_single_line && layout.more) {
            context.select_font(base_);
            context.set_text_colour(base_colour_);
            const int width = measurer_.text_width(base_, ellipsis);
            // The ellipsis sits on the line's baseline in the base font, right after the line's
            // width.
            wsl::rect place{x + line.width, y + line.ascent - measurer_.height_of(base_).ascent,
                            x + line.width + width, y + line.height()};
            context.draw_text(ellipsis, place, run_format);
        }
        y += line.height();
    }
    if (bounds != nullptr) *bounds = block;
    return {layout.width, layout.height};
}

namespace {

rich_text_renderer& thread_renderer() {
    thread_local rich_text_renderer renderer;
    return renderer;
}

}  // namespace

wsl::size measure_rich_text(wsl::dc& context, std::string_view text, int width) {
    return thread_renderer().measure(context, rich_document(text), width);
}

wsl::size draw_rich_text(wsl::dc& context, std::string_view text, const wsl::rect& area, int alignment,
                         int vertical_alignment, std::vector<rich_link_area>* links, wsl::rect* bounds) {
    return thread_renderer().draw(context, rich_document(text), area, alignment, vertical_alignment, links,
                                  bounds);
}

// Drops one code point at a time from the end until the text plus "..." fits. If even "..." alone
// is too wide, end reaches 0 and only "..." is drawn. Text that already fits is drawn unchanged.
void draw_ellipsis_line(wsl::dc& context, std::string_view text, const wsl::rect& area) {
    std::string shown(text);
    if (context.text_extent(shown).cx > area.width()) {
        std::size_t end = shown.size();
        while (end > 0 && context.text_extent(shown.substr(0, end) + std::string(ellipsis)).cx > area.width()) {
            end = previous_character(shown, end);
        }
        shown = shown.substr(0, end) + std::string(ellipsis);
    }
    const int old_mode = context.set_bk_mode(wsl::TRANSPARENT);
    wsl::rect place = area;
    context.draw_text(shown, place, run_format | wsl::DT_VCENTER);
    context.set_bk_mode(old_mode);
}

}  // namespace qor::ui
