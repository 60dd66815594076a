#pragma once
// The skin's maps: textures by name, aliases by name, and the alias of each
// button frame name.

#include <map>
#include <string>

#include "ui/skin/skin_alias.h"
#include "ui/skin/skin_texture.h"

namespace qor::ui {

template <class T>
using skin_map = std::map<std::string, T, std::less<>>;

struct skin_tables {
    skin_map<skin_texture> textures;
    skin_map<skin_alias> aliases;
    skin_map<std::string> button_aliases;
};

}  // namespace qor::ui
