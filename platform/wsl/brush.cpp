/*
 * Keeps every brush in one function-local static table, under one mutex, that maps handles to
 * shared, immutable data: a colour or a bitmap. The table starts out holding the two stock
 * brushes. The create functions add entries under the next counter value and delete_brush removes
 * them. fill_rect looks a handle up, then fills with the colour or tiles the pattern.
 */
#include "platform/wsl/brush.h"

#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "core/format.h"
#include "platform/wsl/last_error.h"

namespace wsl {
namespace {

using brush_data = std::variant<colour, bitmap>;

// Stock handles sit below the first created one.
constexpr hbrush white_stock = 1;
constexpr hbrush black_stock = 2;
// Created handles start here and only grow, so they never collide with stock handles 1 and 2; a
// deleted handle is not reissued unless the counter wraps.
constexpr hbrush first_created = 16;

struct brush_table {
    std::mutex mutex;  // guards everything below
    std::map<hbrush, std::shared_ptr<const brush_data>> brushes;
    hbrush next = first_created;

    brush_table() {
        brushes.emplace(white_stock, std::make_shared<const brush_data>(colour{0xFFFFFF}));
        brushes.emplace(black_stock, std::make_shared<const brush_data>(colour{0}));
    }

    hbrush add(brush_data data) {
        std::lock_guard guard(mutex);
        const hbrush handle = next++;
        brushes.emplace(handle, std::make_shared<const brush_data>(std::move(data)));
        return handle;
    }

    std::shared_ptr<const brush_data> find(hbrush handle) {
        std::lock_guard guard(mutex);
        const auto it = brushes.find(handle);
        return it == brushes.end() ? nullptr : it->second;
    }
};

brush_table& table() {
    static brush_table instance;
    return instance;
}

// Repeats `pattern` over `r`, its tiles counted from the context's origin.
void fill_pattern(dc& context, const rect& r, const bitmap& pattern) {
    const int w = pattern.width(), h = pattern.height();
    // Rounds down to a multiple of step, negatives included: down_to(7, 4) is 4, and down_to(-5,
    // 4) has rest -1 and gives -5 + 1 - 4 = -8.
    const auto down_to = [](int value, int step) {
        const int rest = value % step;
        return rest < 0 ? value - rest - step : value - rest;
    };
    // Starting tiles at a multiple of the pattern size keeps them aligned to the origin; the clip
    // then trims the overhang outside r.
    const rect tiles{down_to(r.left, w), down_to(r.top, h), r.right, r.bottom};
    context.save_dc();
    context.intersect_clip_rect(r);
    context.tile_blit(tiles, pattern, pattern.bounds());
    context.restore_dc(-1);
}

}  // namespace

// The mask clears the top byte so stored colours stay 0x00BBGGRR.
hbrush create_solid_brush(colour c) { return table().add(c & 0xFFFFFF); }

hbrush create_pattern_brush(bitmap pattern) {
    if (pattern.empty()) {
        set_last_error("create_pattern_brush: the pattern bitmap is empty");
        return 0;
    }
    return table().add(std::move(pattern));
}

hbrush get_stock_brush(int which) {
    switch (which) {
    case WHITE_BRUSH: return white_stock;
    case BLACK_BRUSH: return black_stock;
    default:
        set_last_error(mirn::format("get_stock_brush: there is no stock brush %1%") % which);
        return 0;
    }
}

bool delete_brush(hbrush brush) {
    // Handles below first_created, the stock ones included, are refused, so stock brushes stay in
    // the table.
    if (brush < first_created) return false;
    brush_table& t = table();
    std::lock_guard guard(t.mutex);
    return t.brushes.erase(brush) == 1;
}

bool fill_rect(dc& context, const rect& r, hbrush brush) {
    // Holding this shared pointer keeps the data alive if another thread deletes the brush during
    // the fill.
    const std::shared_ptr<const brush_data> data = table().find(brush);
    if (!data) {
        set_last_error(mirn::format("fill_rect: there is no brush %1%") % brush);
        return false;
    }
    if (r.empty()) return true;
    if (const colour* solid = std::get_if<colour>(data.get())) {
        context.fill_rect(r, *solid);
    } else {
        fill_pattern(context, r, std::get<bitmap>(*data));
    }
    return true;
}

}  // namespace wsl
