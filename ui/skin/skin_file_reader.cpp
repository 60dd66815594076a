/*
 * Turns the text of one skin file into changes to the shared skin tables. The text is cut into
 * lines, each line is matched by its leading keyword and split into blank-separated fields, and
 * the matching handler updates textures, aliases, button aliases or this reader's own variables.
 * Textures are edited in a working copy taken at the start of read and written back after the last
 * line. Alias and button changes go straight into the tables. Variables start empty for each
 * reader and carry from line to line, so a define, texture or Blt line affects the expressions of
 * every later line.
 */
#include "ui/skin/skin_file_reader.h"

#include "core/format.h"
#include "core/log.h"
#include "ui/skin/derived_textures.h"
#include "ui/skin/skin_log.h"

namespace qor::ui {
namespace {

// Line breaks are not counted as blanks because skin_file_lines has already removed them.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Only non-empty runs become fields, so leading, trailing or repeated blanks add no empty
        // fields.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

blt_mode mode_named(std::string_view name) {
    if (name == "Stretch") return blt_mode::stretch;
    if (name == "Mask") return blt_mode::masked;
    if (name == "Alpha") return blt_mode::alpha;
    return blt_mode::tile;  // "Bit" and any other text
}

// A text from the file as the log shows it: at most 200 characters.
std::string shown(std::string_view text) { return std::string(text.substr(0, 200)); }

template <class Map>
void erase_named(Map& map, std::string_view name) {
    if (const auto it = map.find(name); it != map.end()) map.erase(it);
}

}  // namespace

std::vector<std::string_view> skin_file_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.push_back(text.substr(start, end - start));
        // A "\r" directly followed by "\n" is one break, but "\r\r" gives two empty lines. A break
        // at the very end starts no further line, because the loop stops at the end of the text.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return lines;
}

skin_file_reader::skin_file_reader(skin_tables& tables, texture_files& files,
                                   std::string base_folder, bool load)
    : tables_(tables), files_(files), base_folder_(std::move(base_folder)), load_(load) {}

void skin_file_reader::read(std::string_view text, const std::string& file_name) {
    const std::vector<std::string_view> lines = skin_file_lines(text);
    mirn::log(skin_log, (mirn::format("reading file %1% lines %2%") % file_name % lines.size()).str());
    // Because the copy is taken first, handlers see textures from earlier files and from earlier
    // lines of this file through texture(). If a line throws, the tables keep their old textures,
    // but alias and button changes already made stay.
    textures_ = tables_.textures;
    for (std::size_t i = 0; i < lines.size(); ++i) apply(lines[i], i + 1);
    tables_.textures = std::move(textures_);
}

void skin_file_reader::apply(std::string_view line, std::size_t number) {
    struct line_kind {
        std::string_view prefix;
        std::size_t field_count;  // with the keyword; 0: 6 or 7 (Blt)
        void (skin_file_reader::*handle)(const fields&);
    };
    static constexpr line_kind kinds[] = {
        {"texture", 5, &skin_file_reader::texture_line},
        {"mask", 5, &skin_file_reader::mask_line},
        {"rotate", 4, &skin_file_reader::rotate_line},
        {"flip", 5, &skin_file_reader::flip_line},
        {"Ali", 3, &skin_file_reader::alias_line},
        {"Blt", 0, &skin_file_reader::blt_line},
        {"define", 3, &skin_file_reader::define_line},
        {"BtnAlias", 3, &skin_file_reader::button_alias_line},
    };
    for (const line_kind& kind : kinds) {
        // Only the prefix is compared, so "textureX" counts as a texture line and "Alibi" as an
        // Alias line; the first match in table order decides.
        if (!line.starts_with(kind.prefix)) continue;
        const fields f = split_fields(line);
        const bool count_ok = kind.field_count == 0 ? f.size() == 6 || f.size() == 7
                                                    : f.size() == kind.field_count;
        // A matched line with the wrong field count returns here without a log entry. Only lines
        // that match no prefix, empty ones included, reach the log below.
        if (count_ok) (this->*kind.handle)(f);
        return;
    }
    mirn::log(skin_log, "unknown command (line " + std::to_string(number) + ": " + shown(line) + ")");
}

const skin_texture* skin_file_reader::texture(std::string_view name) const {
    const auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : &it->second;
}

std::pair<int, int> skin_file_reader::pair_of(std::string_view text) const {
    const std::vector<skin_value> values =
        evaluate_list(text, 2, variables_, expression_kind::plain);
    return {values[0].number, values[1].number};
}

void skin_file_reader::log_unknown_source(std::string_view line_kind, std::string_view name) const {
    mirn::log(skin_log, std::string(line_kind) + " line names the unknown texture " + shown(name));
}

void skin_file_reader::texture_line(const fields& f) {
    // A name already in the working copy keeps its texture, whether it came from an earlier file
    // or an earlier line.
    if (!load_ || texture(f[1])) return;
    const std::string name(f[1]);
    texture_file file = files_.load(base_folder_, std::string(f[2]));
    if (!file.image) {
        mirn::log(skin_log, (mirn::format("failed to loading texture %1% err %2%") % name %
                             file.error_number).str());
        return;
    }
    const sys::bmp_image& image = *file.image;
    // These are set before the cell expressions below, so for a 64-pixel-wide bitmap
    // "Width/4,Height" gives cells 16 wide. The values stay set for later lines too.
    variables_["Width"] = image.width;
    variables_["Height"] = image.height;
    skin_texture loaded;
    loaded.bitmap = opaque_surface(image);
    if (image.has_alpha) loaded.alpha = alpha_surface(image);
    std::tie(loaded.cell_width, loaded.cell_height) = pair_of(f[3]);
    std::tie(loaded.step_x, loaded.step_y) = pair_of(f[4]);
    textures_[name] = std::move(loaded);
}

void skin_file_reader::mask_line(const fields& f) {
    if (!load_) return;
    const skin_texture* source = texture(f[2]);
    if (!source) return log_unknown_source("mask", f[2]);
    const auto [cell_width, cell_height] = pair_of(f[3]);
    const auto [step_x, step_y] = pair_of(f[4]);
    masked_pair pair = make_mask(*source, cell_width, cell_height, step_x, step_y);
    // The source is replaced before the mask is stored, so a mask line whose NAME equals SOURCE
    // leaves only the mask under that name.
    textures_[std::string(f[2])] = std::move(pair.source);
    textures_[std::string(f[1])] = std::move(pair.mask);
}

void skin_file_reader::rotate_line(const fields& f) {
    if (!load_) return;
    const skin_texture* source = texture(f[2]);
    if (!source) return log_unknown_source("rotate", f[2]);
    const int degrees = normalised_angle(
        evaluate_expression(f[3], variables_, expression_kind::plain).number);
    // When the normalised angle is 0, nothing is stored, so NAME stays unknown unless it is
    // defined elsewhere.
    if (degrees == 0) return;
    std::optional<skin_texture> turned = rotate_texture(*source, degrees);
    if (!turned) {
        mirn::log(skin_log, "rotate line: the turned texture " + shown(f[1]) + " would be too large");
        return;
    }
    textures_[std::string(f[1])] = std::move(*turned);
}

void skin_file_reader::flip_line(const fields& f) {
    if (!load_) return;
    const skin_texture* source = texture(f[2]);
    if (!source) return log_unknown_source("flip", f[2]);
    // Only the exact text "true" flips; "-" or any other word leaves that axis as it is.
    textures_[std::string(f[1])] = flip_texture(*source, f[3] == "true", f[4] == "true");
}

void skin_file_reader::alias_line(const fields& f) {
    if (!load_) {
        // Removal goes by NEW alone, and the EXISTING field is not looked at.
        erase_named(tables_.aliases, f[1]);
        return;
    }
    const auto existing = tables_.aliases.find(f[2]);
    if (existing == tables_.aliases.end()) {
        mirn::log(skin_log, "Alias line names the unknown alias " + shown(f[2]));
        return;
    }
    // Any steps NEW had before are replaced by the copy, not appended to.
    skin_alias copy = existing->second;
    tables_.aliases[std::string(f[1])] = std::move(copy);
}

void skin_file_reader::blt_line(const fields& f) {
    if (!load_) {
        erase_named(tables_.aliases, f[1]);
        return;
    }
    const skin_texture* source = texture(f[2]);
    // Unlike mask, rotate and flip lines, an unknown texture here skips the step with no log.
    if (!source) return;
    // These are set before the destination and source lists are evaluated, so those lists can use
    // the cell size of this step's texture.
    variables_["bmWidth"] = source->cell_width;
    variables_["bmHeight"] = source->cell_height;

    drawing_step step;
    step.texture = std::string(f[2]);
    step.mode = mode_named(f[3]);
    const std::vector<skin_value> destination =
        evaluate_list(f[4], 4, variables_, expression_kind::anchored);
    step.x = destination[0];
    step.y = destination[1];
    step.width = destination[2];
    step.height = destination[3];
    const std::vector<skin_value> from = evaluate_list(f[5], 4, variables_, expression_kind::plain);
    step.source_x = from[0].number;
    step.source_y = from[1].number;
    // Only Stretch reads the third and fourth source values; the other modes ignore them.
    if (step.mode == blt_mode::stretch) {
        step.a = from[2].number;
        step.b = from[3].number;
    }
    // The optional seventh field is read only in Mask mode. Without a slash, only the mask name is
    // taken and a, b keep their defaults.
    if (step.mode == blt_mode::masked && f.size() == 7) {
        const std::size_t slash = f[6].find('/');
        step.mask_texture = std::string(f[6].substr(0, slash));
        if (slash != std::string_view::npos) {
            std::tie(step.a, step.b) = pair_of(f[6].substr(slash + 1));
        }
    }
    // operator[] creates the alias on its first Blt line, and later Blt lines append steps in file
    // order, which is the order they are drawn in.
    tables_.aliases[std::string(f[1])].push_back(std::move(step));
}

void skin_file_reader::define_line(const fields& f) {
    if (!load_) {
        // The variable is removed only for the rest of this file, since variables belong to this
        // reader.
        erase_named(variables_, f[1]);
        return;
    }
    // Since C++17 the right side of an assignment is evaluated first, so the expression sees the
    // variables as they were before this name is inserted.
    variables_[std::string(f[1])] = evaluate_expression(f[2], variables_, expression_kind::plain).number;
}

void skin_file_reader::button_alias_line(const fields& f) {
    if (!load_) {
        erase_named(tables_.button_aliases, f[1]);
        return;
    }
    // The alias name is stored as written and need not exist yet.
    tables_.button_aliases[std::string(f[1])] = std::string(f[2]);
}

}  // namespace qor::ui
