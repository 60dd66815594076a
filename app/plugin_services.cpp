/*
 * Gives plugins access to the session, its host, the configuration, the options and the program's
 * language texts, mostly by forwarding each call. The few behaviours of its own: translate throws
 * when a key has no text, message_box shows keys without a text as they are, peer_version is read
 * under the library lock, window_command returns 0 when no command handler is set, and
 * instance_taken_down calls the callback given at construction.
 */
#include "app/plugin_services.h"

#include <stdexcept>

#include "app/session_controller.h"
#include "core/library_lock.h"
#include "core/utf.h"
#include "ui/language.h"

namespace qor {

plugin_services::plugin_services(session_controller& session, taken_down_function taken_down)
    : session_(session), taken_down_(std::move(taken_down)) {}

void plugin_services::log(const std::string& line) { session_.host().log(line); }

void plugin_services::plugin_chat(const std::string& text, bool own) {
    session_.host().plugin_chat(text, own);
}

int plugin_services::connection_status() const { return session_.status(); }

std::string plugin_services::translate(const std::string& key) const {
    const std::u16string text = ui::program_language_texts().translate(key, false, true);
    // A missing text throws here, while message_box falls back to the key itself.
    if (text.empty()) throw std::runtime_error("no language text for " + key);
    return xstd::wide_to_utf8(text);
}

const std::vector<std::string>& plugin_services::command_line_arguments() const {
    return session_.host().arguments();
}

std::string plugin_services::configuration_value(const std::string& key) const {
    return session_.config().plugin_value(key);
}

int plugin_services::window_command(const std::string& caller, const std::string& name,
                                    std::string& args) {
    // Returns 0 when no window command handler is set.
    return window_commands_ != nullptr ? window_commands_->run(caller, name, args) : 0;
}

void plugin_services::post_request(std::string request) {
    session_.post_request(std::move(request));
}

// The first argument is ignored; the type is passed on to the host as message box flags.
int plugin_services::message_box(std::int32_t, const std::string& text_key,
                                 const std::string& caption_key, std::int32_t type) {
    // Keys without a language text are shown as they are.
    const auto text_of = [](const std::string& key) {
        const std::u16string text = ui::program_language_texts().translate(key, false, false);
        return text.empty() ? key : xstd::wide_to_utf8(text);
    };
    return session_.host().message_box(text_of(text_key), text_of(caption_key),
                                       static_cast<std::uint32_t>(type));
}

void plugin_services::layout_changed() {
    // The main window lays out its plugin area when it has one (the window
    // issues); until then there is nothing to lay out.
}

void plugin_services::load_language_files(const std::string& folder, bool overwrite,
                                          const std::vector<std::string>& languages) {
    // An empty language list means the languages from the configuration.
    ui::program_language_texts().load_language_files(
        folder, languages.empty() ? session_.config().languages : languages, overwrite);
}

bool plugin_services::is_client() const { return session_.is_client(); }

bool plugin_services::debug_mode() const { return session_.options().debug; }

std::int32_t plugin_services::main_window() const {
    // The window handle is narrowed to 32 bits for the plugin.
    return static_cast<std::int32_t>(session_.window());
}

std::string plugin_services::window_status() const { return session_.host().window_status(); }

std::string plugin_services::peer_version() const {
    // The shared state is read under the library lock, and the returned copy is made before the
    // guard releases it.
    mirn::library_guard guard;
    return session_.state().peer_version;
}

std::optional<std::map<std::string, std::string>> plugin_services::plugin_options(
    const std::string& name, const std::string& phase) const {
    const action_keys* keys = session_.options().start_actions.find(name, phase);
    // Gives nothing when no start action matches both name and phase; otherwise returns the keys
    // by value.
    if (keys == nullptr) return std::nullopt;
    return *keys;
}

void plugin_services::instance_taken_down(const std::string& name, std::optional<int> channel) {
    taken_down_(name, channel);
}

}  // namespace qor
