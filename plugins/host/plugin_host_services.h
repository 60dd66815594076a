#pragma once
// What the plugin host needs from the session and the main window. The
// program's main dialog implements it; tests implement it with a recorder.
//
// Members marked "plugin threads" are called from any thread, among them a
// plugin's dispatcher thread, which the safe channel's delivery thread may
// be waiting for while it holds the library lock: they must not wait for the
// library lock or for the GUI thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>


namespace qor {

class plugin_host_services {
public:
    virtual ~plugin_host_services() = default;

    // Plugin threads.
    virtual void log(const std::string& line) = 0;
    // A chat line of a plugin (host_chat): `own` shows it as typed by this
    // side ("Client "/"Desk " before it), else as a plain message; nothing
    // on the desk while the other side is a legacy program.
    virtual void plugin_chat(const std::string& text, bool own) = 0;
    // The session's `connection_status` (0 idle ... 6 connected, 7
    // reconnecting).
    virtual int connection_status() const = 0;
    // The text of `key` in the current language, UTF-8; throws when there is
    // none to give.
    virtual std::string translate(const std::string& key) const = 0;
    // The program's arguments from the second on.
    virtual const std::vector<std::string>& command_line_arguments() const = 0;
    // `key` in the role's section of the configuration file, "" when absent.
    virtual std::string configuration_value(const std::string& key) const = 0;
    // Appends a request for the GUI thread (the main dialog's request queue);
    // does not wait.
    virtual void post_request(std::string request) = 0;
    // Shows the program's modal message box for a plugin (keys shown as they
    // are when they have no language text, `type` the MB_ flags) and returns
    // the button chosen. Returns at once (with the box's default answer) when
    // the program is closing, so that a plugin thread never holds the host's
    // teardown up.
    virtual int message_box(std::int32_t owner, const std::string& text_key,
                            const std::string& caption_key, std::int32_t type) = 0;
    // "gui-update-status" changed the plugins' status bits: the main window's
    // layout-changed flag is raised.
    virtual void layout_changed() = 0;
    // "language-data": reads the language files of `folder` (all known
    // languages, or those in `languages`, which join the language menu).
    virtual void load_language_files(const std::string& folder, bool overwrite,
                                     const std::vector<std::string>& languages) = 0;
    // A command that changes the main window's menus, buttons or docks,
    // with its arguments still in `args`: the command's answer. Throws
    // mirn::exception on a malformed packet. Gives 0 where the program has
    // no such windows.
    virtual int window_command(const std::string& caller, const std::string& name, std::string& args) {
        static_cast<void>(caller);
        static_cast<void>(name);
        static_cast<void>(args);
        return 0;
    }

    // GUI thread.
    virtual bool is_client() const = 0;
    virtual bool debug_mode() const = 0;
    // The main window's id.
    virtual std::int32_t main_window() const = 0;
    // The main window's state, as "window-status" tells plugins.
    virtual std::string window_status() const = 0;
    // The other side's version string; empty before a connection.
    virtual std::string peer_version() const = 0;
    // The command line's options for plugin `name` at `phase` ("load",
    // "connect", "disconnect"); nothing when it gave none.
    virtual std::optional<std::map<std::string, std::string>> plugin_options(
        const std::string& name, const std::string& phase) const = 0;
    // An instance was taken down (its channel given when it had one): its
    // button loses its image, the other side is told while connected
    // ("module_plugin_down"), the docks are laid out again, and its peer
    // request and "wanted" mark are forgotten.
    virtual void instance_taken_down(const std::string& name, std::optional<int> channel) = 0;
};

}  // namespace qor
