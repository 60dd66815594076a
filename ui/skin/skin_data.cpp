/*
 * Reads skin files into shared tables and answers lookups and draws from them, each under
 * skin_lock so that reading a skin and drawing from it do not overlap. read_skin_file finds the
 * path, reads the whole file up to max_file_bytes, and hands the text to skin_file_reader together
 * with the texture source. Lookups return copies, so callers hold nothing that depends on the
 * tables after the lock is released.
 */
#include "ui/skin/skin_data.h"

#include <cstring>

#include "core/log.h"
#include "platform/sys/data_file.h"
#include "ui/skin/file_bytes.h"
#include "ui/skin/skin_file_reader.h"
#include "ui/skin/skin_log.h"
#include "ui/skin/step_painter.h"

namespace qor::ui {
namespace {

template <class Map>
auto copy_of(const Map& map, std::string_view name)
    -> std::optional<typename Map::mapped_type> {
    // The found value is returned as a copy, which stays valid after the caller's lock ends.
    const auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

template <class Map>
std::vector<std::string> names_of(const Map& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    return names;
}

std::optional<std::string> skin_path(const std::string& base_folder, const std::string& file_name) {
    // The base folder is searched first, then an empty base.
    if (auto found = sys::find_data_file(base_folder, file_name)) return found;
    return sys::find_data_file("", file_name);
}

}  // namespace

bool skin_data::read_skin_file(const std::string& base_folder, const std::string& file_name,
                               bool load) {
    // Textures come from disk for this overload.
    disk_texture_files files;
    return read_skin_file(base_folder, file_name, load, files);
}

bool skin_data::read_skin_file(const std::string& base_folder, const std::string& file_name,
                               bool load, texture_files& files) {
    const std::optional<std::string> path = skin_path(base_folder, file_name);
    if (!path) {
        mirn::log(skin_log, "cannot read skin file " + file_name + " (in " +
                                (base_folder.empty() ? "." : base_folder) +
                                " or the current folder): no such file");
        return false;
    }
    const file_read file = read_file_bytes(*path, max_file_bytes);
    if (!file.ok()) {
        mirn::log(skin_log, "cannot read skin file " + *path + ": " + std::strerror(file.error_number));
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    // Once the file has been read, the result is true, whatever the reader makes of its lines.
    read_skin_text(text, *path, base_folder, load, files);
    return true;
}

void skin_data::read_skin_text(std::string_view text, const std::string& file_name,
                               const std::string& base_folder, bool load, texture_files& files) {
    std::lock_guard guard(skin_lock);
    skin_file_reader(tables_, files, base_folder, load).read(text, file_name);
}

std::optional<skin_texture> skin_data::get_texture(std::string_view name) const {
    std::lock_guard guard(skin_lock);
    return copy_of(tables_.textures, name);
}

std::optional<skin_texture> skin_data::get_texture(int number) const {
    // Numbered textures are looked up by their decimal name, so 7 finds "7".
    return get_texture(std::to_string(number));
}

std::optional<skin_alias> skin_data::get_alias(std::string_view name) const {
    std::lock_guard guard(skin_lock);
    return copy_of(tables_.aliases, name);
}

std::vector<std::string> skin_data::alias_names() const {
    std::lock_guard guard(skin_lock);
    return names_of(tables_.aliases);
}

std::vector<std::string> skin_data::texture_names() const {
    std::lock_guard guard(skin_lock);
    return names_of(tables_.textures);
}

std::optional<std::string> skin_data::button_alias(std::string_view button) const {
    std::lock_guard guard(skin_lock);
    return copy_of(tables_.button_aliases, button);
}

bool skin_data::alias_is_transparent(std::string_view alias) const {
    std::lock_guard guard(skin_lock);
    const auto it = tables_.aliases.find(alias);
    // Only the first step decides: a missing or empty alias also counts as transparent.
    return it == tables_.aliases.end() || it->second.empty() ||
           it->second.front().mode == blt_mode::alpha;
}

void skin_data::draw_alias(cairo_t* cr, std::string_view alias, const skin_rect& reference,
                           const control_rect_lookup& controls, int state) const {
    std::lock_guard guard(skin_lock);
    const auto steps = tables_.aliases.find(alias);
    if (steps == tables_.aliases.end()) return;
    // Steps run in order, so later ones paint over earlier ones. A step is skipped when its
    // texture is missing, when its mask is missing in masked mode, or when it cannot be placed;
    // the steps after it still draw.
    for (const drawing_step& step : steps->second) {
        const auto texture = tables_.textures.find(step.texture);
        if (texture == tables_.textures.end()) continue;
        const skin_texture* mask = nullptr;
        if (step.mode == blt_mode::masked) {
            const auto found = tables_.textures.find(step.mask_texture);
            if (found == tables_.textures.end()) continue;
            mask = &found->second;
        }
        const std::optional<placed_rect> destination = place_step(step, reference, controls);
        if (!destination) continue;
        paint_step(cr, step, *destination, texture->second, mask, state);
    }
}

bool skin_data::draw_texture_at(cairo_t* cr, std::string_view texture, int x, int baseline) const {
    std::lock_guard guard(skin_lock);
    const auto it = tables_.textures.find(texture);
    // An unknown texture draws nothing and returns false.
    if (it == tables_.textures.end()) return false;
    paint_texture_cell(cr, it->second, x, baseline);
    return true;
}

skin_data& program_skin() {
    // One skin for the whole program, made on first call.
    static skin_data skin;
    return skin;
}

}  // namespace qor::ui
