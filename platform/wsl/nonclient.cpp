/*
 * Works out the default non-client layout from a window's styles and the system metrics: frame
 * width, caption height and scroll-bar strips. The same measures are used in three ways: to shrink
 * a window rectangle to its client rectangle, to classify a screen point as an HT code, and to
 * paint the frame lines and caption band through a window context.
 */
#include "platform/wsl/nonclient.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window_data.h"

namespace wsl::detail {
namespace {

// Every bit of WS_CAPTION must be set; one of them alone gives no caption.
bool has_caption(std::uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

int frame_width(std::uint32_t style, std::uint32_t ex_style) {
    int width = 0;
    // Only one frame kind applies, with a thick frame taking precedence; the client edge is added
    // to whichever one applies.
    if ((style & WS_THICKFRAME) != 0) {
        width = get_system_metrics(SM_CXFRAME);
    } else if ((style & WS_DLGFRAME) != 0 || (ex_style & WS_EX_DLGMODALFRAME) != 0) {
        width = get_system_metrics(SM_CXDLGFRAME);
    } else if ((style & WS_BORDER) != 0) {
        width = get_system_metrics(SM_CXBORDER);
    }
    if ((ex_style & WS_EX_CLIENTEDGE) != 0) width += get_system_metrics(SM_CXEDGE);
    return width;
}

int caption_height(std::uint32_t style, std::uint32_t ex_style) {
    if (!has_caption(style)) return 0;
    return get_system_metrics((ex_style & WS_EX_TOOLWINDOW) != 0 ? SM_CYSMCAPTION : SM_CYCAPTION);
}

}  // namespace

rect default_client_rect(std::uint32_t style, std::uint32_t ex_style, const rect& window_rect) {
    const int frame = frame_width(style, ex_style);
    // Example: a 200x100 window rectangle with a 4-pixel frame and a 20-pixel caption leaves a
    // client area 192 wide and 72 high.
    rect client = window_rect.inflate(-frame, -frame);
    client.top += caption_height(style, ex_style);
    if ((style & WS_VSCROLL) != 0) client.right -= get_system_metrics(SM_CXVSCROLL);
    if ((style & WS_HSCROLL) != 0) client.bottom -= get_system_metrics(SM_CYHSCROLL);
    return client;
}

int default_hit_test(hwnd window, point screen) {
    rect outer;
    if (!get_window_rect(window, outer) || !outer.contains(screen)) return HTNOWHERE;
    const auto style = static_cast<std::uint32_t>(get_window_long(window, GWL_STYLE));
    const auto ex_style = static_cast<std::uint32_t>(get_window_long(window, GWL_EXSTYLE));
    point client_point = screen;
    screen_to_client(window, client_point);
    rect client;
    get_client_rect(window, client);
    // The window's actual client rectangle is tested first, so a window whose client area differs
    // from the default still gets HTCLIENT there.
    if (client.contains(client_point)) return HTCLIENT;

    // The default client rectangle is used only to place the scroll-bar strips.
    const rect full_client = default_client_rect(style, ex_style, outer);
    const int frame = frame_width(style, ex_style);
    const rect inner = outer.inflate(-frame, -frame);
    if (!inner.contains(screen)) {
        // Without a thick frame the edge cannot resize the window, so the whole frame reports
        // HTBORDER.
        if ((style & WS_THICKFRAME) == 0) return HTBORDER;
        const bool left = screen.x < inner.left, right = screen.x >= inner.right;
        const bool top = screen.y < inner.top, bottom = screen.y >= inner.bottom;
        // Corners take precedence over edges: a point both left of and above the inner rectangle
        // is HTTOPLEFT.
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        return left ? HTLEFT : HTRIGHT;
    }
    if (screen.y < inner.top + caption_height(style, ex_style)) return HTCAPTION;
    const bool in_vscroll = (style & WS_VSCROLL) != 0 && screen.x >= full_client.right;
    const bool in_hscroll = (style & WS_HSCROLL) != 0 && screen.y >= full_client.bottom;
    if (in_vscroll && in_hscroll) return HTGROWBOX;
    if (in_vscroll) return HTVSCROLL;
    if (in_hscroll) return HTHSCROLL;
    // Any other non-client point, such as a gap left by a custom client rectangle, counts as
    // border.
    return HTBORDER;
}

void paint_default_frame(hwnd window) {
    const auto style = static_cast<std::uint32_t>(get_window_long(window, GWL_STYLE));
    const auto ex_style = static_cast<std::uint32_t>(get_window_long(window, GWL_EXSTYLE));
    auto context = get_window_dc(window);
    rect outer;
    if (!context || !get_window_rect(window, outer)) return;
    // The window context draws in window coordinates, so the outer rectangle is moved to the
    // origin.
    const rect whole{0, 0, outer.width(), outer.height()};
    const int frame = frame_width(style, ex_style);
    // Draws one rectangle per frame pixel, moving inward: the outermost line in the shadow colour
    // and the inner lines in the face colour.
    for (int i = 0; i < frame; ++i) {
        context->frame_rect(whole.inflate(-i, -i), i == 0 ? get_sys_color(COLOR_BTNSHADOW)
                                                          : get_sys_color(COLOR_BTNFACE));
    }
    const int caption = caption_height(style, ex_style);
    if (caption > 0) {
        rect band{frame, frame, whole.right - frame, frame + caption};
        context->fill_rect(band, get_sys_color(COLOR_ACTIVECAPTION));
        context->set_bk_mode(TRANSPARENT);
        context->set_text_colour(get_sys_color(COLOR_CAPTIONTEXT));
        band.left += 4;
        context->draw_text(get_window_text(window), band, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

}  // namespace wsl::detail
