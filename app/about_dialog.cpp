/*
 * Builds the rich-text about message: a fixed program line, then one line per plugin entry of the
 * session, then one line per loaded library the session does not list. Every value from a
 * description passes through value_of, which turns angle brackets into round ones, so a server
 * text cannot add markup. plugin_line formats a description map. library_description builds such a
 * map from a library's name and key, so both lists share one line format.
 */
#include "app/about_dialog.h"

#include <algorithm>

namespace qor {
namespace {

constexpr const char* program_version = "3.0.4";
constexpr const char* program_build_date = "Jun 20 2007";

// Texts from the server cannot open tags of their own in the rich text.
std::string without_tags(std::string text) {
    // Every bracket is replaced, not only ones that would form a tag: "a<b>c" becomes "a(b)c".
    std::replace(text.begin(), text.end(), '<', '(');
    std::replace(text.begin(), text.end(), '>', ')');
    return text;
}

std::string value_of(const mirn::string_map& description, const std::string& key) {
    const auto found = description.find(key);
    // A missing key yields an empty string, so the pieces the caller appends simply come out
    // empty.
    return found == description.end() ? std::string() : without_tags(found->second);
}

// "  NAME version V compiled on D[ revision R]".
std::string plugin_line(const mirn::string_map& description) {
    std::string name = value_of(description, "visible_name");
    // Example: visible_name absent, name "rec", version "1.2", no release_date, revision "7" gives
    // "  rec version 1.2 revision 7".
    if (name.empty()) name = value_of(description, "name");
    std::string line = "  " + name + " version " + value_of(description, "version");
    const std::string date = value_of(description, "release_date");
    if (!date.empty()) line += " compiled on " + date;
    const std::string revision = value_of(description, "revision");
    if (!revision.empty()) line += " revision " + revision;
    return line;
}

mirn::string_map library_description(const about_library& library) {
    mirn::string_map description{{"name", library.name}};
    // With name "rec" and key "rec_1.2", the key starts with the name and is longer than the name
    // plus one. The version is then "1.2", the text after the single character that follows the
    // name. A key of just "rec_" gives no version.
    if (library.key.size() > library.name.size() + 1 && library.key.compare(0, library.name.size(), library.name) == 0)
        description["version"] = library.key.substr(library.name.size() + 1);
    return description;
}

}  // namespace

std::string about_plugins_text(const std::vector<plugin_entry>& entries,
                               const std::vector<about_library>& libraries) {
    std::string text;
    for (const plugin_entry& entry : entries) {
        // The heading is added once, before the first entry; with no entries the first section is
        // absent altogether.
        if (text.empty()) text = "Available server plugins:<br>";
        text += plugin_line(entry.description);
        if (entry.state == plugin_state::loaded) text += " <b>(loaded)</b>";
        text += "<br>";
    }
    bool first_library = true;
    for (const about_library& library : libraries) {
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const plugin_entry& e) { return e.key() == library.key; });
        // A library whose key equals some entry's key is already shown in the first section.
        if (listed) continue;
        if (first_library) text += "Loaded plugins (not available in session):<br>";
        first_library = false;
        text += plugin_line(library_description(library)) + " <b>(loaded)</b><br>";
    }
    return text;
}

std::string about_text(const std::vector<plugin_entry>& entries,
                       const std::vector<about_library>& libraries) {
    return std::string("<b>QOR Glint</b> version ") + program_version + " compiled on " + program_build_date +
           "<br>https://qor-glint.example/<br><br>" + about_plugins_text(entries, libraries);
}

}  // namespace qor
