/*
 * Resolves, reads and applies the configuration at start. When the configured log is opened
 * (outside debug mode), it is opened before any file problems are logged, so those lines go to the
 * configured log. The packet limit, the debug switch from the file and the logo load action are
 * applied afterwards.
 */
#include "app/configuration_loader.h"

#include "app/socket_limits.h"
#include "app/url_encoding.h"
#include "core/clock.h"
#include "core/exception.h"
#include "core/format.h"
#include "core/paths.h"

namespace qor {
namespace {

void log_file_problems(app_log& log, const std::string& path, const sys::ini_file& file) {
    if (!file.found()) {
        log.write((mirn::format("no configuration file %1%: using the defaults") % path).str());
        return;
    }
    for (const sys::ini_problem& problem : file.problems()) {
        if (problem.line == 0) {
            log.write((mirn::format("configuration file unusable, using the defaults: %1%") %
                       problem.what).str());
        } else {
            log.write((mirn::format("%1% line %2% skipped: %3%") % configuration_file_name %
                       problem.line % problem.what).str());
        }
    }
    if (file.problem_count() > file.problems().size()) {
        log.write((mirn::format("%1%: %2% more damaged lines skipped") %
                   configuration_file_name % (file.problem_count() - file.problems().size()))
                      .str());
    }
}

}  // namespace

configuration load_configuration(role r, app_log& log, start_action_table& start_actions,
                                 const error_box& show_error) {
    log.write("configuration");
    std::string path;
    try {
        path = mirn::expand_filename(configuration_file_name);
    } catch (const mirn::exception&) {
        // The box is shown only when a handler is given; then the defaults return with no log
        // opened, no packet limit and no logo action.
        if (show_error) show_error(configuration_error_text, "");
        return read_configuration(sys::ini_file(), r, log.is_debug());
    }

    configuration c = read_configuration(sys::ini_file::load(path), r, log.is_debug());
    // In debug mode the log already goes to the debug file, so it is not reopened here.
    if (!log.is_debug()) log.open_rotated(c.log_file, mirn::tick_count());
    log_file_problems(log, path, c.file);
    if (c.max_packet_size) apply_max_packet_size(*c.max_packet_size);
    // Debug=TRUE in the file switches the log only after the normal log file has been opened.
    if (c.debug) log.switch_to_debug(c.log_file);
    start_actions.add_start_action("logo=" + url_encode(c.logo_image), "load");
    return c;
}

}  // namespace qor
