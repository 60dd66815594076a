/*
 * Classifies a screen point on a skinned window into an HT_ code, testing in turn: outside the
 * window, the border band `border` wide, the caption band with its system-menu corner and title
 * buttons, then the client area and scroll-bar strips. A title button comes back as HTBORDER with
 * its index, so the caller can tell it from plain border.
 */
#include "ui/frames/frame_hit_test.h"

#include "platform/wsl/constants.h"

namespace qor::ui {
namespace {

// Picks the first, middle or last code by where `v` lies along an edge.
int along(int v, int low_end, int high_end, int first, int middle, int last) {
    if (v < low_end) return first;
    if (v < high_end) return middle;
    return last;
}

int border_code(const frame_hit_inputs& in, const wsl::rect& inner, wsl::point p) {
    using namespace wsl;
    if (!(in.style & WS_THICKFRAME)) return HTBORDER;
    const int b = in.border;
    // The top band is tested first, so its corners win over the side bands; a corner reaches `b`
    // past the inner edge, e.g. window left 0 and border 4 give HTTOPLEFT for x below 8.
    if (p.y < inner.top)
        return along(p.x, inner.left + b, inner.right - b, HTTOPLEFT, HTTOP, HTTOPRIGHT);
    if (p.x < inner.left)
        return along(p.y, inner.top + b, inner.bottom - b, HTTOPLEFT, HTLEFT, HTBOTTOMLEFT);
    if (p.x >= inner.right)
        return along(p.y, inner.top + b, inner.bottom - b, HTTOPRIGHT, HTRIGHT, HTBOTTOMRIGHT);
    return along(p.x, inner.left + b, inner.right - b, HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT);
}

int client_part_code(const frame_hit_inputs& in, wsl::point p) {
    using namespace wsl;
    if (in.client.contains(p)) return HTCLIENT;
    const bool v = (in.style & WS_VSCROLL) != 0;
    const bool h = (in.style & WS_HSCROLL) != 0;
    const rect v_strip{in.client.right, in.client.top, in.client.right + in.scroll_width,
                       in.client.bottom};
    const rect h_strip{in.client.left, in.client.bottom, in.client.right,
                       in.client.bottom + in.scroll_height};
    const rect corner{in.client.right, in.client.bottom, in.client.right + in.scroll_width,
                      in.client.bottom + in.scroll_height};
    if (v && v_strip.contains(p)) return HTVSCROLL;
    if (h && h_strip.contains(p)) return HTHSCROLL;
    // The corner square is a grow box only when both scroll bars exist.
    if (v && h && corner.contains(p)) return HTGROWBOX;
    return HTNOWHERE;
}

}  // namespace

frame_hit frame_hit_test(const frame_hit_inputs& in, const std::vector<title_button>& buttons,
                         wsl::point p) {
    using namespace wsl;
    if (!in.window.contains(p)) return {HTERROR, -1};
    const rect inner = in.window.inflate(-in.border, -in.border);
    if (!inner.contains(p)) return {border_code(in, inner, p), -1};
    const bool has_caption = (in.style & WS_CAPTION) == WS_CAPTION;
    // WS_CAPTION is two bits and both must be set; the band then reaches down to inner.top +
    // caption + border, e.g. window top 0, border 4 and caption 20 cover rows below 28.
    if (has_caption && p.y < inner.top + in.caption + in.border) {
        if ((in.style & WS_SYSMENU) && p.x <= inner.left + 16) return {HTSYSMENU, -1};
        const title_geometry geometry{in.window.width(), in.border, in.caption,
                                      (in.ex_style & WS_EX_TOOLWINDOW) != 0};
        const int button = title_button_at(buttons, in.style, geometry,
                                           {p.x - in.window.left, p.y - in.window.top});
        if (button >= 0) return {HTBORDER, button};
        return {HTCAPTION, -1};
    }
    const int code = client_part_code(in, p);
    // Points outside the client area and outside any present scroll-bar strip are reported as
    // HTERROR.
    return {code == HTNOWHERE ? HTERROR : code, -1};
}

}  // namespace qor::ui
