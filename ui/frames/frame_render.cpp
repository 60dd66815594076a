/*
 * Draws a skinned window into a window-sized bitmap kept in its record, then copies it to the
 * screen. render_frame rebuilds the picture from the skin's aliases through cairo, updates the
 * cached window and client rectangles, shapes the window and sets the non-client clip;
 * paint_client, paint_nonclient and draw_title_button only copy from that picture and do nothing
 * while it is empty, so a render must come first.
 */
#include "ui/frames/frame_render.h"

#include <cairo.h>

#include "platform/wsl/constants.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/frame_shape.h"
#include "ui/skin/skin_data.h"

namespace qor::ui {
namespace {

constexpr const char* logo_texture = "logo-icon-small";
constexpr int logo_side = 20;

// Child controls by id, in coordinates whose origin is `origin` on the screen.
control_rect_lookup controls_from(wsl::hwnd window, wsl::point origin) {
    // Returns a lookup the skin calls while drawing; it captures the handle and origin by value,
    // and a missing child yields no rectangle.
    return [window, origin](int id) -> std::optional<skin_rect> {
        const wsl::hwnd child = wsl::get_dlg_item(window, id);
        wsl::rect r;
        if (child == 0 || !wsl::get_window_rect(child, r)) return std::nullopt;
        return skin_rect{r.left - origin.x, r.top - origin.y, r.right - origin.x,
                         r.bottom - origin.y};
    };
}

void draw_caption_text(const skin_frame& frame, wsl::bitmap& picture) {
    const frame_config& c = frame.config;
    // Text runs from past the logo to 69 pixels short of the client width, over the full top band;
    // e.g. border 4, caption 20 and client width 300 give x 24 to 231 and height 24.
    wsl::rect area{2 * c.border + 16, 0, frame.client_rect.width() - 69, c.border + c.caption};
    if (area.empty() || frame.caption.empty()) return;
    wsl::dc context(picture);
    wsl::font_spec font = wsl::dialog_font();
    font.bold = true;
    context.select_font(font);
    context.set_text_colour(wsl::rgb(0xFF, 0xFF, 0xFF));
    context.set_bk_mode(wsl::TRANSPARENT);
    context.draw_text(frame.caption, area,
                      wsl::DT_SINGLELINE | wsl::DT_VCENTER | wsl::DT_END_ELLIPSIS | wsl::DT_NOPREFIX);
}

void draw_logo(const skin_frame& frame, cairo_t* cr) {
    // Centres the 20-pixel logo in the top band: border 4 and caption 20 give top 2, and y 22 is
    // passed.
    const int top = (frame.config.border + frame.config.caption - logo_side) / 2;
    program_skin().draw_texture_at(cr, logo_texture, frame.config.border, top + logo_side);
}

void draw_captioned(const skin_frame& frame, wsl::bitmap& picture) {
    const frame_config& c = frame.config;
    const int width = picture.width(), height = picture.height();
    const wsl::point window_origin = frame.window_rect.top_left();
    const wsl::point client_origin = frame.client_rect.top_left();
    cairo_t* cr = cairo_create(picture.surface());
    // The non-client alias covers the whole picture with the record's state index; the client
    // alias is drawn next, shifted to the client origin and clipped to the client size, with state
    // 0.
    program_skin().draw_alias(cr, "nca-" + c.frame_name, {0, 0, width, height},
                              controls_from(frame.window, window_origin), frame.state_index);
    const int cw = frame.client_rect.width(), ch = frame.client_rect.height();
    cairo_save(cr);
    cairo_translate(cr, client_origin.x - window_origin.x, client_origin.y - window_origin.y);
    cairo_rectangle(cr, 0, 0, cw, ch);
    cairo_clip(cr);
    program_skin().draw_alias(cr, "ca-" + c.frame_name, {0, 0, cw, ch},
                              controls_from(frame.window, client_origin), 0);
    cairo_restore(cr);
    const std::uint32_t style = frame.style();
    // The logo needs a caption and system menu and is left out for tool windows; the caption text
    // is drawn after the cairo context is destroyed, through a device context on the same bitmap.
    const bool with_caption = (style & wsl::WS_CAPTION) != 0 && (style & wsl::WS_SYSMENU) != 0;
    const bool tool = (wsl::get_window_long(frame.window, wsl::GWL_EXSTYLE) &
                       wsl::WS_EX_TOOLWINDOW) != 0;
    if (with_caption && !tool) draw_logo(frame, cr);
    cairo_destroy(cr);
    if (with_caption) draw_caption_text(frame, picture);
}

void draw_plain(const skin_frame& frame, wsl::bitmap& picture) {
    const frame_config& c = frame.config;
    skin_rect reference{0, 0, frame.client_rect.width(), frame.client_rect.height()};
    wsl::point origin = frame.client_rect.top_left();
    // With a custom frame the alias spans the whole picture from the window origin; otherwise it
    // is laid out against the client size and origin.
    if (c.custom_frame) {
        reference = {0, 0, picture.width(), picture.height()};
        origin = frame.window_rect.top_left();
    }
    cairo_t* cr = cairo_create(picture.surface());
    program_skin().draw_alias(cr, c.frame_name, reference, controls_from(frame.window, origin), 0);
    cairo_destroy(cr);
}

// The client area in window coordinates, widened by the scroll bars.
wsl::rect client_with_scroll_bars(const skin_frame& frame) {
    wsl::rect r = frame.client_rect.offset(-frame.window_rect.left, -frame.window_rect.top);
    const std::uint32_t style = frame.style();
    if (style & wsl::WS_VSCROLL) r.right += wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    if (style & wsl::WS_HSCROLL) r.bottom += wsl::get_system_metrics(wsl::SM_CYHSCROLL);
    return r;
}

bool shape_window(const skin_frame& frame, const wsl::bitmap& picture) {
    // The region starts as the whole picture; key-coloured runs are cut out of it, and with
    // keep_region it is also intersected with the window's current region, so it never grows past
    // that.
    if (!frame.config.shape) return false;
    wsl::region shape(picture.bounds());
    const wsl::rect inset = shape_inset(picture.width(), picture.height());
    region_from_picture(shape, picture, &inset);
    if (frame.config.keep_region) {
        if (const auto current = wsl::get_window_rgn(frame.window)) shape.intersect(*current);
    }
    wsl::set_window_rgn(frame.window, std::move(shape), true);
    return true;
}

// Draws cell `cell` of the title-button texture at (x, y), blended by its alpha.
void draw_title_cell(cairo_t* cr, const skin_texture& texture, int cell, int x, int y) {
    // The texture is a sheet of cells spaced step_x and step_y apart; offsetting the source puts
    // cell `cell` under the clip, e.g. cell 2 with step_x 18 draws from x - 36.
    const surface_ref& source = texture.has_alpha() ? texture.alpha : texture.bitmap;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, texture.cell_width, texture.cell_height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, source.get(), x - cell * texture.step_x,
                             y - cell * texture.step_y);
    cairo_paint(cr);
    cairo_restore(cr);
}

void draw_button_into(const skin_frame& frame, int index, wsl::dc& context,
                      const std::optional<skin_texture>& texture) {
    const title_button& b = frame.buttons[static_cast<std::size_t>(index)];
    if (b.glyph < 0 || !texture || !b.exists_for(frame.style())) return;
    const wsl::rect square = title_button_square(b, frame.geometry());
    // The square is first restored from the picture so the previous state does not show through
    // the blended cells.
    context.blit(square, frame.picture, square.top_left());
    cairo_t* cr = context.cairo();
    // Background cell 0 is normal, 1 hot or pressed, 2 both; the glyph cell is drawn over it.
    const int background = (index == frame.hot ? 1 : 0) + (index == frame.pressed ? 1 : 0);
    draw_title_cell(cr, *texture, background, square.left, square.top);
    draw_title_cell(cr, *texture, b.glyph, square.left, square.top);
}

}  // namespace

wsl::rect client_rect_on_screen(wsl::hwnd window) {
    wsl::rect r;
    wsl::get_client_rect(window, r);
    wsl::point origin{0, 0};
    wsl::client_to_screen(window, origin);
    return r.offset(origin.x, origin.y);
}

void render_frame(skin_frame& frame, bool forced) {
    wsl::rect window_rect;
    if (!wsl::get_window_rect(frame.window, window_rect)) return;
    const bool same_size = window_rect.width() == frame.window_rect.width() &&
                           window_rect.height() == frame.window_rect.height();
    if (!forced && same_size && !frame.picture.empty()) return;
    // The rectangles are cached before drawing because the draw functions and geometry() read
    // them; a window whose bitmap comes out empty keeps its old picture but gets the new
    // rectangles.
    frame.window_rect = window_rect;
    frame.client_rect = client_rect_on_screen(frame.window);

    wsl::bitmap picture(window_rect.width(), window_rect.height());
    if (picture.empty()) return;
    // The fill makes white any pixel the skin leaves unpainted, and shape_window takes the
    // top-left pixel as its key colour.
    picture.fill(wsl::rgb(0xFF, 0xFF, 0xFF));
    if (frame.config.captioned) {
        draw_captioned(frame, picture);
    } else {
        draw_plain(frame, picture);
    }
    const bool shaped = shape_window(frame, picture);
    frame.picture = std::move(picture);
    if (frame.config.custom_frame) {
        // The clip is the picture less the client area and scroll bars, so non-client painting
        // never covers them.
        frame.nonclient_clip = wsl::region(frame.picture.bounds());
        frame.nonclient_clip.subtract(client_with_scroll_bars(frame));
    }
    if (shaped) {
        wsl::redraw_window(frame.window, nullptr,
                           wsl::RDW_INVALIDATE | wsl::RDW_ERASE | wsl::RDW_FRAME);
    }
}

void paint_client(const skin_frame& frame, wsl::dc& context) {
    if (frame.picture.empty()) return;
    wsl::point from{0, 0};
    if (frame.config.custom_frame) {
        // A custom frame's client area starts border pixels in and border + caption down, e.g. (4,
        // 24), so the copy starts there in the picture.
        from = {frame.config.border, frame.config.border + frame.config.caption};
    }
    const wsl::rect target{0, 0, frame.picture.width() - from.x, frame.picture.height() - from.y};
    context.blit(target, frame.picture, from);
}

void paint_nonclient(const skin_frame& frame) {
    if (frame.picture.empty()) return;
    std::unique_ptr<wsl::dc> context = wsl::get_window_dc(frame.window);
    if (!context) return;
    // The clip is undone before the title buttons are drawn; each button redraws only its own
    // square.
    context->save_dc();
    context->select_clip_region(frame.nonclient_clip);
    context->blit(frame.picture.bounds(), frame.picture, {0, 0});
    context->restore_dc(-1);
    if (!frame.config.captioned) return;
    const auto texture = program_skin().get_texture(title_button_texture);
    for (std::size_t i = 0; i < frame.buttons.size(); ++i)
        draw_button_into(frame, static_cast<int>(i), *context, texture);
}

void draw_title_button(const skin_frame& frame, int index) {
    if (index < 0 || index >= static_cast<int>(frame.buttons.size()) || frame.picture.empty()) return;
    std::unique_ptr<wsl::dc> context = wsl::get_window_dc(frame.window);
    if (!context) return;
    // Draws straight into the window's device context without waiting for WM_NCPAINT.
    draw_button_into(frame, index, *context, program_skin().get_texture(title_button_texture));
}

void repaint_nonclient(const skin_frame& frame) {
    if (frame.config.custom_frame) {
        paint_nonclient(frame);
    } else {
        // Without a custom frame the system paints the non-client area, so it is only invalidated.
        wsl::redraw_window(frame.window, nullptr, wsl::RDW_INVALIDATE | wsl::RDW_FRAME);
    }
}

}  // namespace qor::ui
