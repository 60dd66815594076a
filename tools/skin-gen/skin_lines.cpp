/*
 * Builds the text of skin_data.txt, one CRLF-terminated line at a time. It writes the texture
 * declarations first, then the window frame and client-area commands for each view alias, then the
 * button aliases. skin_writer accumulates the text. nine_slice and alpha_nine_slice expand a frame
 * into nine Blt lines whose destinations are expressions in Width, Height, Right and Bottom, and
 * whose sources are offsets within the texture cell.
 */
#include "tools/skin-gen/skin_lines.h"

#include <string_view>
#include <vector>

namespace skin_gen {
namespace {

std::string n(int value) { return std::to_string(value); }

class skin_writer {
public:
    // Every line ends in "\r\n", whatever the platform.
    void line(const std::string& text) { text_ += text + "\r\n"; }

    // The fields are written in the order alias, texture, mode, destination, source, separated by
    // single spaces.
    void blt(std::string_view alias, std::string_view texture, std::string_view mode,
             const std::string& destination, const std::string& source) {
        line("Blt " + std::string(alias) + " " + std::string(texture) + " " + std::string(mode) +
             " " + destination + " " + source);
    }

    // A frame cut into nine parts from one texture cell of cw x ch: the
    // corners (left, top, right and bottom sizes) drawn as they are, the
    // edges and the middle stretched.
    void nine_slice(std::string_view alias, std::string_view texture, int l, int t, int r, int b,
                    int cw, int ch) {
        // Worked example for the frame (10,28,10,10 on a 48x48 cell): the source middle is 28 by
        // 10, and the destination stretches are "Width-20" and "Height-38".
        const std::string mw = n(cw - l - r), mh = n(ch - t - b);
        const std::string sw = "Width-" + n(l + r), sh = "Height-" + n(t + b);
        blt(alias, texture, "Bit", "0,0," + n(l) + "," + n(t), "0,0");
        // The top-right corner comes from source offset cw-r, for example "38,0" in the frame
        // cell, and lands r pixels in from the right edge.
        blt(alias, texture, "Bit", "Right-" + n(r) + ",0," + n(r) + "," + n(t), n(cw - r) + ",0");
        blt(alias, texture, "Bit", "0,Bottom-" + n(b) + "," + n(l) + "," + n(b), "0," + n(ch - b));
        blt(alias, texture, "Bit", "Right-" + n(r) + ",Bottom-" + n(b) + "," + n(r) + "," + n(b),
            n(cw - r) + "," + n(ch - b));
        blt(alias, texture, "Stretch", n(l) + ",0,Right-" + n(r) + "+ABS," + n(t),
            n(l) + ",0," + mw + "," + n(t));
        blt(alias, texture, "Stretch", n(l) + ",Bottom-" + n(b) + "," + sw + "," + n(b),
            n(l) + "," + n(ch - b) + "," + mw + "," + n(b));
        blt(alias, texture, "Stretch", "0," + n(t) + "," + n(l) + "," + sh, "0," + n(t) + "," + n(l) + "," + mh);
        blt(alias, texture, "Stretch", "Right-" + n(r) + "," + n(t) + "," + n(r) + "," + sh,
            n(cw - r) + "," + n(t) + "," + n(r) + "," + mh);
        blt(alias, texture, "Stretch", n(l) + "," + n(t) + "," + sw + "," + sh,
            n(l) + "," + n(t) + "," + mw + "," + mh);
    }

    // The same with per-pixel alpha: each part is a texture of its own
    // ("-c" corners, "-h" top and bottom, "-v" sides, "-m" middle) whose
    // cell is the part, scaled onto the destination.
    void alpha_nine_slice(std::string_view alias, const std::string& texture, int side, int cell) {
        // For the button (side 6, cell 24), far is 18. The corners come from 0,0, 18,0, 0,18 and
        // 18,18, and the middle parts fill "Width-12" and "Height-12".
        const std::string s = n(side), far = n(cell - side);
        // These suffixes must match the btn-c, btn-h, btn-v and btn-m texture lines that
        // textures() writes for "btn".
        const std::string c = texture + "-c", h = texture + "-h", v = texture + "-v", m = texture + "-m";
        blt(alias, c, "Alpha", "0,0," + s + "," + s, "0,0");
        blt(alias, c, "Alpha", "Right-" + s + ",0," + s + "," + s, far + ",0");
        blt(alias, c, "Alpha", "0,Bottom-" + s + "," + s + "," + s, "0," + far);
        blt(alias, c, "Alpha", "Right-" + s + ",Bottom-" + s + "," + s + "," + s, far + "," + far);
        blt(alias, h, "Alpha", s + ",0,Width-" + n(2 * side) + "," + s, s + ",0");
        blt(alias, h, "Alpha", s + ",Bottom-" + s + ",Width-" + n(2 * side) + "," + s, s + "," + far);
        blt(alias, v, "Alpha", "0," + s + "," + s + ",Height-" + n(2 * side), "0," + s);
        blt(alias, v, "Alpha", "Right-" + s + "," + s + "," + s + ",Height-" + n(2 * side), far + "," + s);
        blt(alias, m, "Alpha", s + "," + s + ",Width-" + n(2 * side) + ",Height-" + n(2 * side), s + "," + s);
    }

    std::string text() const { return text_; }

private:
    std::string text_;
};

struct view {
    const char* name;
    int lamp;        // lamp cell: 0 not connected, 1 connecting, 2 connected, 3 plugin view
    bool connected;  // the chat view (control 1016) is shown
};

// One alias pair per view. lamp picks a cell of lamp.bmp, whose four cells are drawn in the same
// order as skin_colours::lamps.
constexpr view views[] = {
    {"cli_dis", 0, false}, {"cli_con", 2, true},  {"cli_str", 3, true},  {"cli_ctr", 3, true},
    {"dsk_dis", 0, false}, {"dsk_prg", 1, false}, {"dsk_con", 2, true},  {"dsk_str", 3, true},
    {"dsk_ctr", 3, true},  {"dsk_vie", 3, true},  {"iconized", 0, false},
};

void textures(skin_writer& out) {
    // The size and offset fields match the picture layouts. frame.bmp holds three 48-wide cells,
    // so each cell is Width/3 by Height and the next starts Width/3 further right.
    out.line("texture frame skin/frame.bmp Width/3,Height Width/3,0");
    out.line("texture client-bk skin/client-bk.bmp Width,Height 0,0");
    out.line("texture shine skin/shine.bmp Width,Height 0,0");
    // The bottom and left glows are made from the one shine bitmap by flipping and rotating it, so
    // no bitmaps of their own are drawn for them.
    out.line("flip shine-bottom shine false true");
    out.line("rotate shine-left shine -90");
    out.line("texture lamp skin/lamp.bmp Height,Height Height,0");
    // The mask uses the same square-cell layout as lamp, so the same cell expression selects
    // matching cells in both.
    out.line("mask lamp-mask lamp Height,Height Height,0");
    out.line("texture well skin/well.bmp 1,1 1,0");
    // cell equals the 24-pixel cell width of button.bmp. Each part texture steps by a whole cell,
    // and the edge and middle parts are cell-2*6 = 12 pixels across.
    out.line("define cell 24");
    out.line("texture btn-c skin/button.bmp 6,6 cell,0");
    out.line("texture btn-h skin/button.bmp cell-2*6,6 cell,0");
    out.line("texture btn-v skin/button.bmp 6,cell-2*6 cell,0");
    out.line("texture btn-m skin/button.bmp cell-2*6,cell-2*6 cell,0");
    // Square cells as wide as the bitmap is high: 23 for title-buttons.bmp and 16 for the scroll
    // bitmaps.
    out.line("texture 20 skin/title-buttons.bmp Height,Height Height,0");
    out.line("texture 18 skin/scroll-bar.bmp Height,Height Height,0");
    out.line("texture 19 skin/scroll-thumb.bmp Height,Height Height,0");
    out.line("texture edge skin/edge.bmp Width,Height 0,0");
    out.line("texture tip skin/tooltip.bmp Width,Height 0,0");
    out.line("texture logo-icon-small skin/logo-icon-small.bmp Width,Height 0,0");
    out.line("texture 101 skin/close.bmp Width,Height 0,0");
    out.line("texture 102 skin/send.bmp Width,Height 0,0");
    out.line("texture 103 skin/settings.bmp Width,Height 0,0");
    out.line("texture 105 skin/plugin-active.bmp Width,Height 0,0");
    out.line("texture 106 skin/plugin-disabled.bmp Width,Height 0,0");
}

void frames(skin_writer& out) {
    // Title band 28 (border 7 + caption 21), 10-pixel sides holding the
    // rounded corners.
    out.nine_slice("nca-main", "frame", 10, 28, 10, 10, 48, 48);
    // The 1x64 gradient is stretched over the whole client area first, and the three glows are
    // then drawn over it in this order.
    out.blt("ca-main", "client-bk", "Stretch", "0,0,Width,Height", "0,0,1,64");
    out.blt("ca-main", "shine", "Alpha", "0,0,Width,bmHeight", "0,0");
    out.blt("ca-main", "shine-left", "Alpha", "0,0,bmWidth,Height", "0,0");
    out.blt("ca-main", "shine-bottom", "Alpha", "0,Bottom-bmHeight,Width,bmHeight", "0,0");
    out.line("Alias nca- nca-main");
    out.line("Alias ca- ca-main");
    for (const view& v : views) {
        const std::string name = v.name;
        out.line("Alias nca-" + name + " nca-main");
        out.line("Alias ca-" + name + " ca-main");
        // The source x is the lamp index times the cell width, for example "2*bmWidth,0" for
        // connected. The mask is read at the same cell.
        const std::string lamp = n(v.lamp) + "*bmWidth";
        out.blt("ca-" + name, "lamp", "Mask", "Right-16,4,bmWidth,bmHeight",
                lamp + ",0 lamp-mask/" + lamp + ",0");
        // The first blt stretches the outline pixel one pixel beyond control 1016 on every side.
        // The second covers the control itself with the white pixel, which leaves a one-pixel
        // outline.
        if (v.connected) {
            out.blt("ca-" + name, "well", "Stretch",
                    "1016.Left-1,1016.Top-1,1016.Width+2,1016.Height+2", "0,0,1,1");
            out.blt("ca-" + name, "well", "Stretch", "1016.Left,1016.Top,1016.Width,1016.Height",
                    "1,0,1,1");
        }
    }
    // The cell and border sizes match bordered(18, 6, ...) for edge and bordered(6, 2, ...) for
    // tip.
    out.nine_slice("wnd-border", "edge", 6, 6, 6, 6, 18, 18);
    out.line("Alias default wnd-border");
    out.nine_slice("tooltip", "tip", 2, 2, 2, 2, 6, 6);
}

void buttons(skin_writer& out) {
    out.alpha_nine_slice("btn-default", "btn", 6, 24);
    // Each frame gets its own alias to btn-default plus a BtnAlias tying the frame name to that
    // alias.
    for (const char* frame : {"client", "desk", "client-big", "desk-big", "num-pad"}) {
        out.line("Alias btn-" + std::string(frame) + " btn-default");
        out.line("BtnAlias " + std::string(frame) + " btn-" + frame);
    }
    out.line("BtnAlias default btn-default");
}

}  // namespace

std::string skin_text() {
    skin_writer out;
    textures(out);
    frames(out);
    buttons(out);
    return out.text();
}

}  // namespace skin_gen
