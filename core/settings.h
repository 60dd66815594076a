#pragma once
// The per-user settings store. A setting lives under the key path
// "Software\ZELT\ZELT QOR " + folder + section, in the user's settings file
// ($XDG_CONFIG_HOME/ZELT/settings, $XDG_CONFIG_HOME defaulting to ~/.config).
// A process-wide session-only layer in memory overrides the file for the rest
// of the process. All functions may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mirn {

// The longest value read_setting returns; a longer stored value reads as "",
// and write_setting refuses to store one.
constexpr std::size_t max_setting_bytes = 16383;

// The folder text becomes name + "\"; set once at start, before the first read.
void set_settings_folder(const std::string& name);

// The session-only value if there is one, else the stored value, else "".
// Never fails: a missing or unreadable file reads as "" (and is logged).
std::string read_setting(const std::string& section, const std::string& name,
                         bool skip_folder = false);

// session_only: sets the in-memory value (an empty value removes an existing
// one). Otherwise stores value as binary data in the file (an empty value
// deletes the stored one) and drops the session-only value. Failures are
// logged under "settings" and leave the file as it was.
void write_setting(const std::string& section, const std::string& name, const std::string& value,
                   bool session_only = false, bool skip_folder = false);

// Typed values in the file; the session-only layer is not consulted. A value
// of another type reads as nullopt.
std::optional<std::uint32_t> read_setting_dword(const std::string& section,
                                                const std::string& name,
                                                bool skip_folder = false);
void write_setting_dword(const std::string& section, const std::string& name, std::uint32_t value,
                         bool skip_folder = false);
std::optional<std::string> read_setting_string(const std::string& section,
                                               const std::string& name,
                                               bool skip_folder = false);
void write_setting_string(const std::string& section, const std::string& name,
                          const std::string& text, bool skip_folder = false);

// The folder below which "ZELT/settings" lives. Empty (the default) means
// $XDG_CONFIG_HOME, read at each call, or else $HOME/.config.
void set_settings_root(std::string path);
// The folder of the settings file for the current root ("" when no home
// folder can be found).
std::string settings_file_folder();

}  // namespace mirn
