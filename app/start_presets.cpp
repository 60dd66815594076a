#include "app/start_presets.h"

namespace qor {
namespace {

enum class preset_kind { plain, show };

struct preset {
    const char* name;
    preset_kind kind;
    bool streams;
};

constexpr preset presets[] = {
    {"marrowind", preset_kind::plain, false},
    {"marrowindSHOW", preset_kind::show, false},
    {"quillstone", preset_kind::plain, true},
    {"quillstoneSHOW", preset_kind::show, true},
};

}  // namespace

bool add_preset_actions(start_action_table& actions, role r, std::string_view name) {
    const preset* chosen = nullptr;
    for (const preset& p : presets) {
        if (name == p.name) chosen = &p;
    }
    if (chosen == nullptr) return false;

    const bool client = r == role::client;
    const bool plain = chosen->kind == preset_kind::plain;
    if (client == plain) actions.add_start_action("desktop?show&control=grant", "connect");
    if (client && !plain) actions.add_start_action("desktop?view", "connect");
    actions.add_start_action("main?iconize", "load");
    actions.add_start_action("main?iconize&expand=manual", "connect");
    if (chosen->streams) {
        actions.add_start_action("main?sticky&pos=rightbottom(0,0)", "load");
        actions.add_start_action("video?stream", "connect");
        actions.add_start_action("audio?stream", "connect");
    }
    return true;
}

}  // namespace qor
