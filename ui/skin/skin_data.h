#pragma once
// The skin: textures, aliases and button aliases read from skin files, and
// the drawing of aliases and textures. One lock, `skin_lock`, guards all of
// it; every read and the whole reading of a file hold it, so any thread may
// read files or draw.

#include <cairo.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/skin/skin_rect.h"
#include "ui/skin/skin_tables.h"
#include "ui/skin/texture_files.h"

namespace qor::ui {

inline constexpr const char* skin_file_name = "skin_data.txt";

class skin_data {
public:
    // A larger skin file is not read.
    static constexpr std::size_t max_file_bytes = 4u << 20;

    // Reads base_folder + "/" + file_name, or file_name alone when that
    // cannot be opened, with bitmap files looked up the same way. With
    // `load` false the file's Alias, Blt, define and BtnAlias lines remove
    // what they name. False (logged with the reason) when the file cannot be
    // read; the skin stays as it was.
    bool read_skin_file(const std::string& base_folder, const std::string& file_name, bool load);
    // The same with the bitmap files from `files`.
    bool read_skin_file(const std::string& base_folder, const std::string& file_name, bool load,
                        texture_files& files);
    // Applies the text of a skin file; `file_name` is for the log.
    void read_skin_text(std::string_view text, const std::string& file_name,
                        const std::string& base_folder, bool load, texture_files& files);

    // A copy of the texture of that name; buttons name theirs by decimal
    // number ("105").
    std::optional<skin_texture> get_texture(std::string_view name) const;
    std::optional<skin_texture> get_texture(int number) const;
    std::optional<skin_alias> get_alias(std::string_view name) const;
    std::vector<std::string> alias_names() const;
    std::vector<std::string> texture_names() const;
    // The alias of a button frame name, when the skin maps it.
    std::optional<std::string> button_alias(std::string_view button) const;

    // True when the alias does not exist, has no steps, or its first step
    // blends with alpha (what lies below shows through).
    bool alias_is_transparent(std::string_view alias) const;

    // Draws the alias's steps in order with the state index, measuring
    // anchored destinations against `reference` (the window's client or
    // window rectangle in the context's coordinates) or the rectangle that
    // `controls` gives for a control id. Steps whose texture (or mask) is
    // unknown, or whose control is unknown, are skipped; nothing happens
    // for an unknown alias. The context's state is restored afterwards.
    void draw_alias(cairo_t* cr, std::string_view alias, const skin_rect& reference,
                    const control_rect_lookup& controls, int state) const;

    // Cell 0 of the texture with its bottom on `baseline`, alpha-blended
    // when the texture has alpha; false when the texture is unknown.
    bool draw_texture_at(cairo_t* cr, std::string_view texture, int x, int baseline) const;

private:
    mutable std::mutex skin_lock;  // guards tables_
    skin_tables tables_;
};

// The program's skin, read from its folder at start.
skin_data& program_skin();

}  // namespace qor::ui
