#pragma once
// Applies the lines of one skin file to the skin's maps.
//
// Each line is classified by its first characters, in this order:
// "texture", "mask", "rotate", "flip", "Ali" (Alias), "Blt", "define",
// "BtnAlias"; any other line, also an empty one, logs "unknown command".
// Fields are separated by blanks; a line with the wrong number of fields is
// skipped. Lines end at a carriage return, a line feed, or both; a line
// break at the very end does not start another line.
//
//   texture NAME FILE W,H SX,SY     a bitmap file cut into W x H cells, state
//                                   n + 1 SX, SY from state n; "Width" and
//                                   "Height" are the bitmap's size; a known
//                                   name is not redefined
//   mask NAME SOURCE W,H SX,SY      black where SOURCE is not its top-left
//                                   colour; those SOURCE pixels become black
//   rotate NAME SOURCE DEGREES      a turned copy (0 defines nothing)
//   flip NAME SOURCE true|- true|-  a mirrored copy (horizontal, vertical)
//   Alias NEW EXISTING              NEW gets a copy of EXISTING's steps
//   Blt ALIAS TEXTURE MODE X,Y,W,H SX,SY[,A,B] [MASK/MX,MY]
//                                   appends a step (MODE Bit, Stretch, Mask
//                                   or Alpha; "bmWidth", "bmHeight" are the
//                                   texture's cell size); skipped when the
//                                   texture is unknown
//   define NAME VALUE               a variable of this file
//   BtnAlias BUTTON ALIAS           the alias drawn for a button frame name
//
// With the load flag false, texture lines (also mask, rotate, flip) are
// ignored, and Alias, Blt, define and BtnAlias lines remove the alias,
// variable or button entry they name.
//
// Textures are changed on a copy that replaces the map at the end.

#include <string>
#include <string_view>
#include <vector>

#include "ui/skin/skin_expression.h"
#include "ui/skin/skin_tables.h"
#include "ui/skin/texture_files.h"

namespace qor::ui {

class skin_file_reader {
public:
    skin_file_reader(skin_tables& tables, texture_files& files, std::string base_folder,
                     bool load);

    // Logs "reading file NAME lines N" and applies every line.
    void read(std::string_view text, const std::string& file_name);

private:
    using fields = std::vector<std::string_view>;

    void apply(std::string_view line, std::size_t number);
    void texture_line(const fields& f);
    void mask_line(const fields& f);
    void rotate_line(const fields& f);
    void flip_line(const fields& f);
    void alias_line(const fields& f);
    void blt_line(const fields& f);
    void define_line(const fields& f);
    void button_alias_line(const fields& f);

    // The texture of that name in the working copy, or null.
    const skin_texture* texture(std::string_view name) const;
    // A pair of plain expressions ("W,H").
    std::pair<int, int> pair_of(std::string_view text) const;
    void log_unknown_source(std::string_view line_kind, std::string_view name) const;

    skin_tables& tables_;
    texture_files& files_;
    std::string base_folder_;
    bool load_;
    skin_map<skin_texture> textures_;  // the working copy
    skin_variables variables_;
};

// The lines of a text: split at "\r\n", "\r" or "\n"; a final line break
// ends the last line.
std::vector<std::string_view> skin_file_lines(std::string_view text);

}  // namespace qor::ui
