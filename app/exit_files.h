#pragma once
// The files the program deletes when it ends: the code file, the debug log,
// the output file and the log file, in this order. A file that another live
// program holds (its log, in the same folder) is left to that program.

#include <string>
#include <vector>

namespace qor {

inline constexpr const char* code_file_name = "code_file.qor";

// "code_file.qor", "gui_start.out", `output_file` when it is not empty, and
// `log_file`; a name that is already in the list is not repeated.
std::vector<std::string> files_deleted_at_exit(const std::string& output_file,
                                               const std::string& log_file);

// The files of this run, published once the configuration and the command
// line have named them, for whichever thread ends the process; before that
// files_deleted_at_exit("", ""). Any thread.
void publish_exit_files(const std::string& output_file, const std::string& log_file);
std::vector<std::string> published_exit_files();

// Deletes each file; a file that does not exist or that another process
// holds is no error. Returns the failures as "name: reason" texts.
std::vector<std::string> delete_files(const std::vector<std::string>& names);

}  // namespace qor
