#pragma once
// The current directory, absolute file names, directory creation and removal,
// and splitting a path into directory and file name. Failures throw code 20005
// naming the function, with the system's reason as the cause.

#include <string>
#include <string_view>

namespace mirn {

std::string get_current_dir();
void change_current_dir(const std::string& path);

// The absolute form of `name`, taken against the current directory when it is
// relative, with "." and ".." resolved by the text alone: the name need not
// exist, and symbolic links are not followed. A trailing "/" is kept.
std::string expand_filename(const std::string& name);

// Creates one directory; one that already exists counts as success.
void create_directory(const std::string& path);
// Removes one empty directory.
void remove_directory(const std::string& path);

// The text after the last "/" or "\" (the whole path when it has neither).
std::string file_name_part(std::string_view path);
// The text before the last "/", and of that the text before its last "\";
// "." when the path has neither separator, "/" for a name directly in "/".
std::string directory_part(std::string_view path);

}  // namespace mirn
