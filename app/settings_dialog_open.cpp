/*
 * Opens one settings dialog at a time on the GUI thread and lets other code cancel it. The dialog
 * gets the general page's facts, an about text built from the plugin list and the host's loaded
 * libraries, and callbacks into the plugin host. Without session plugins, the callbacks are empty
 * and the about text lists no plugins.
 */
#include "app/settings_dialog_open.h"

#include "app/about_dialog.h"
#include "app/session_plugins.h"
#include "app/settings_dialog.h"
#include "app/user_settings.h"
#include "ui/language.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_lib.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/post.h"

namespace qor {
namespace {

// Points at a dialog on open_settings_dialog's stack and is null again once show returns.
settings_dialog* g_open = nullptr;  // the open dialog; GUI thread only

std::vector<about_library> loaded_libraries(session_plugins* plugins) {
    std::vector<about_library> libraries;
    if (plugins == nullptr) return libraries;
    for (const auto& lib : plugins->host().libraries()) libraries.push_back({lib->name(), lib->key()});
    return libraries;
}

settings_plugins plugin_access(session_plugins* plugins) {
    settings_plugins access;
    if (plugins == nullptr) return access;
    // The lambdas keep the raw plugins pointer and read the host's libraries again on each call. A
    // library loaded while the dialog is open is therefore asked as well.
    access.library_names = [plugins] {
        std::vector<std::string> names;
        for (const auto& lib : plugins->host().libraries()) names.push_back(lib->name());
        return names;
    };
    access.show_settings = [plugins](const std::string& name, wsl::hwnd dialog) {
        plugins->host().deliver_event(name, make_event("show_settings", static_cast<int>(dialog)));
    };
    return access;
}

}  // namespace

long open_settings_dialog(const settings_sources& sources) {
    if (g_open) {
        if (sources.log) sources.log("the settings dialog is open already");
        // A second open returns 2, the same result as Cancel, and leaves the dialog that is
        // already open alone.
        return 2;
    }
    general_page_facts facts;
    facts.main_window = sources.main_window;
    facts.server = sources.server == "-1" ? std::string() : sources.server;  // "-1": none configured
    facts.languages = sources.languages;
    facts.current_language = ui::program_language_texts().current_language();
    facts.debug_log = sources.debug_log;
    facts.about = sources.plugins ? about_text(sources.plugins->list().entries(), loaded_libraries(sources.plugins))
                                  : about_text({}, {});
    facts.read_packet_size = [] { return read_mtu_fix(); };
    facts.write_packet_size = [](const std::string& value) { write_mtu_fix(value); };
    settings_dialog dialog(sources.main_window, std::move(facts), plugin_access(sources.plugins), sources.log);
    g_open = &dialog;
    const long result = static_cast<long>(dialog.show());
    g_open = nullptr;
    if (sources.log) sources.log("the settings dialog ended with " + std::to_string(result));
    return result;
}

void cancel_settings_dialog() {
    // Posted, so the dialog handles the Cancel in its own message loop. Nothing happens while no
    // dialog is open or its window is still 0.
    if (g_open != nullptr && g_open->window() != 0)
        wsl::post_message(g_open->window(), wsl::WM_COMMAND, wsl::IDCANCEL, 0);
}

}  // namespace qor
