/*
 * Parses markup into items incrementally. read() scans for '<' and lets read_rich_tag decide
 * whether a tag starts there. Text between tags becomes runs through add_text, line breaks and
 * images become their own items, and other tags change state_ through apply_tag. When a '<' might
 * still complete a tag, read() stores a checkpoint. append() then rewinds items, links and state
 * to it before reading again, so a tag split across two appends is still recognized.
 */
#include "ui/rich_text/rich_document.h"

#include <algorithm>
#include <atomic>

#include "ui/rich_text/rich_tag.h"

namespace qor::ui {
namespace {

// 0xRRGGBB as the Parts' colour word.
wsl::colour from_rrggbb(std::uint32_t rrggbb) {
    // Splits the bytes: 0x336699 gives rgb(0x33, 0x66, 0x99).
    return wsl::rgb(static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
                    static_cast<std::uint8_t>(rrggbb));
}

void apply_tag(const rich_tag& tag, rich_style& state, std::vector<std::string>& links) {
    switch (tag.kind) {
        // A reset also ends any link, because a default style has link -1.
        case rich_tag_kind::reset: state = rich_style{}; break;
        case rich_tag_kind::bold_on: state.bold = true; break;
        case rich_tag_kind::bold_off: state.bold = false; break;
        case rich_tag_kind::italic_on: state.italic = true; break;
        case rich_tag_kind::italic_off: state.italic = false; break;
        case rich_tag_kind::colour:
            if (tag.rrggbb) state.colour = from_rrggbb(*tag.rrggbb);
            break;
        case rich_tag_kind::size:
            // A size of 0 would make the text vanish; it is read as no number.
            if (tag.percent && *tag.percent > 0) {
                // Scales multiply. From 1.0, a 50 percent tag gives 0.5; a 200 percent tag at 16
                // stays at the 16 maximum.
                state.scale = std::clamp(state.scale * *tag.percent / 100.0, min_rich_scale, max_rich_scale);
            }
            break;
        case rich_tag_kind::link_start:
            // Every link start adds an entry, even one repeating an earlier argument, and the
            // style refers to it by index.
            links.push_back(tag.argument);
            state.link = static_cast<int>(links.size() - 1);
            break;
        case rich_tag_kind::link_end: state.link = -1; break;
        case rich_tag_kind::line_break:
        // read() turns these into items of their own, so they never reach this point.
        case rich_tag_kind::image: break;
    }
}

std::uint64_t next_generation() {
    static std::atomic<std::uint64_t> counter{0};
    // Process-wide and starts at 1, so a stamp or generation it returns is never the default 0.
    return ++counter;
}

}  // namespace

rich_document::rich_document() : generation_(next_generation()) {}

rich_document::rich_document(std::string_view markup) : rich_document() { append(markup); }

wsl::font_spec rich_style::font(const wsl::font_spec& base) const {
    wsl::font_spec result = base;
    if (bold) result.bold = *bold;
    if (italic) result.italic = *italic;
    result.points = base.points * scale;
    // Any link underlines, whatever the base font says.
    result.underline = base.underline || link >= 0;
    return result;
}

void rich_document::add_text(std::string_view text) {
    if (text.empty()) return;
    // Ordinary text next to ordinary text of the same state is one run.
    if (!items_.empty() && items_.back().kind == rich_item_kind::text && items_.back().style == state_) {
        items_.back().text.append(text);
        // The stamp is renewed because the run's text changed.
        items_.back().stamp = next_generation();
        return;
    }
    items_.push_back({rich_item_kind::text, std::string(text), state_, next_generation()});
}

void rich_document::append(std::string_view markup) {
    const std::size_t old_size = markup_.size();
    markup_.append(markup);
    // Without a checkpoint, only the new bytes are read, from the state the old text ended in.
    if (!pending_) {
        read(old_size);
        return;
    }
    // A '<' read as text may start a tag with the new text behind it: the
    // text is read again from the run that holds it, in the state it began in.
    const checkpoint from = *pending_;
    pending_.reset();
    // Drops the items made from the checkpoint's run onward.
    items_.resize(from.items);
    // The run may have merged into the item before it. That item is cut back to its length at the
    // checkpoint, and its stamp is renewed.
    if (!items_.empty() && items_.back().text.size() != from.last_bytes) {
        items_.back().text.resize(from.last_bytes);
        items_.back().stamp = next_generation();
    }
    links_.resize(from.links);
    state_ = from.state;
    // Reads again from the start of the run that held the uncertain '<'.
    read(from.offset);
}

void rich_document::read(std::size_t from) {
    const std::string_view markup = markup_;
    std::size_t run_start = from;
    std::size_t at = from;
    while ((at = markup.find('<', at)) != std::string_view::npos) {
        const std::optional<rich_tag> tag = read_rich_tag(markup.substr(at));
        if (!tag) {
            // Only the first uncertain '<' is recorded. The run before it has not been added yet,
            // so the recorded item count and last length come from before that run.
            if (!pending_ && rich_tag_may_complete(markup.substr(at))) {
                pending_ = checkpoint{run_start, items_.size(), items_.empty() ? 0 : items_.back().text.size(),
                                      links_.size(), state_};
            }
            ++at;  // ordinary text
            continue;
        }
        // The text since the last tag ends here, as one run in the current state.
        add_text(markup.substr(run_start, at - run_start));
        if (tag->kind == rich_tag_kind::line_break) {
            items_.push_back({rich_item_kind::line_break, {}, state_, next_generation()});
        } else if (tag->kind == rich_tag_kind::image) {
            items_.push_back({rich_item_kind::image, tag->argument, state_, next_generation()});
        } else {
            apply_tag(*tag, state_, links_);
        }
        // Reading continues after the whole tag.
        at += tag->length;
        run_start = at;
    }
    // What follows the last tag is a run; add_text skips it when empty.
    add_text(markup.substr(run_start));
}

void rich_document::clear() {
    markup_.clear();
    items_.clear();
    links_.clear();
    state_ = {};
    pending_.reset();
    // A new generation tells caches keyed on it that earlier items are gone.
    generation_ = next_generation();
}

}  // namespace qor::ui
