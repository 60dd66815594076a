#pragma once
// Rich text as a list of items: runs of text (the text up to the next tag)
// each with the drawing state the tags before it left, images and line
// breaks. Text can be appended: only the new part is read, starting from the
// state the old part ended in, so a growing chat is not read again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/font.h"

namespace qor::ui {

// The drawing state relative to the context: unset fields mean "as the
// context's font and colour", which is what "<cl>" returns to.
struct rich_style {
    std::optional<bool> bold;
    std::optional<bool> italic;
    double scale = 1.0;                  // the product of the size tags / 100
    std::optional<wsl::colour> colour;  // 0x00BBGGRR
    int link = -1;                       // index into the document's links, -1: none

    bool operator==(const rich_style&) const = default;
    // The context's font with this state applied (a link underlines).
    wsl::font_spec font(const wsl::font_spec& base) const;
    wsl::colour text_colour(wsl::colour base) const { return colour.value_or(base); }
};

// Size tags multiply; the product stays within these bounds, so no tag
// sequence makes a font too small to see or too large to lay out.
inline constexpr double min_rich_scale = 1.0 / 16;
inline constexpr double max_rich_scale = 16.0;

enum class rich_item_kind { text, image, line_break };

struct rich_item {
    rich_item_kind kind = rich_item_kind::text;
    std::string text;  // UTF-8 run, or the image's texture name
    rich_style style;
    std::uint64_t stamp = 0;  // renewed whenever the item is made or changed
};

class rich_document {
public:
    rich_document();
    explicit rich_document(std::string_view markup);

    // Reads `markup` on from the state the text so far ended in.
    void append(std::string_view markup);
    void clear();

    const std::vector<rich_item>& items() const { return items_; }
    const std::vector<std::string>& links() const { return links_; }
    const std::string& markup() const { return markup_; }
    // Unique in the process, renewed when the text is cleared: items kept
    // from before may then differ. Appending changes only items it renews
    // the stamps of.
    std::uint64_t generation() const { return generation_; }

private:
    // Reads markup_ from the offset on.
    void read(std::size_t from);
    void add_text(std::string_view text);

    std::string markup_;
    std::vector<rich_item> items_;
    std::vector<std::string> links_;
    rich_style state_;  // the state at the end of the text
    // Where to read again from when text is appended: the start of the run
    // holding the first '<' that was read as text but may still become a
    // tag, with what had been read before it.
    struct checkpoint {
        std::size_t offset = 0;
        std::size_t items = 0;
        std::size_t last_bytes = 0;  // of the last item then (a run may merge into it)
        std::size_t links = 0;
        rich_style state;
    };
    std::optional<checkpoint> pending_;
    std::uint64_t generation_ = 0;
};

}  // namespace qor::ui
