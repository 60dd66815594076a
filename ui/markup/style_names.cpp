/*
 * Turns a style value from the markup into bits. from_chars reads any leading decimal number into
 * style, and then each table name found as a substring ORs in its bits.
 */
#include "ui/markup/style_names.h"

#include <array>
#include <charconv>
#include <utility>

namespace qor::ui {
namespace {

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 24> style_names{{
    {"IDOK", 0x1},
    {"IDCANCEL", 0x2},
    {"WS_BORDER", 0x800000},
    {"WS_CAPTION", 0xC00000},
    {"WS_POPUP", 0x80000000},
    {"WS_SYSMENU", 0x80000},
    {"WS_VSCROLL", 0x200000},
    {"WS_EX_APPWINDOW", 0x40000},
    {"WS_EX_CLIENTEDGE", 0x200},
    {"BS_AUTORADIOBUTTON", 0x9},
    {"BS_AUTOCHECKBOX", 0x3},
    {"BS_CENTER", 0x300},
    {"WS_GROUP", 0x20000},
    {"CBS_DROPDOWN", 0x2},
    {"CBS_DROPDOWNLIST", 0x3},
    {"SS_BITMAP", 0xE},
    {"SS_ICON", 0x3},
    {"SS_CENTER", 0x1},
    {"SS_RIGHT", 0x2},
    {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80},
    {"ES_MULTILINE", 0x4},
    {"ES_WANTRETURN", 0x1000},
    {"ES_PASSWORD", 0x20},
}};

}  // namespace

std::uint32_t style_from_names(std::string_view text) {
    std::uint32_t style = 0;
    // A leading decimal number (digits only; a value beyond 32 bits is not
    // a style and counts as none).
    std::from_chars(text.data(), text.data() + text.size(), style);
    // The search is by substring over the whole text, so "5|WS_GROUP" keeps the 5 and adds
    // WS_GROUP's bits. Where a name stands or how often it repeats does not matter.
    for (const auto& [name, bits] : style_names) {
        if (text.find(name) != std::string_view::npos) style |= bits;
    }
    return style;
}

}  // namespace qor::ui
