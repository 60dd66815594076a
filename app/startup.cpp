#include "app/startup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/configuration.h"
#include "app/exit_files.h"
#include "app/logoff_relay.h"
#include "app/logoff_signals.h"
#include "app/qor_dialog.h"
#include "core/crash_handler.h"
#include "core/exception.h"
#include "core/exit_watcher.h"
#include "core/init.h"
#include "core/log.h"
#include "core/person_output.h"
#include "platform/sys/named_semaphore.h"
#include "platform/sys/program_file.h"
#include "platform/wsl/backend.h"
#include "platform/wsl/sdl_backend.h"
#include "plugins/stale_unpack_sweep.h"
#include "plugins/unpacked_plugins.h"
#include "rpt/network.h"
#include "ui/dialogs/message_box_dialog.h"

namespace qor {
namespace {

void log_startup(const std::string& text) { mirn::log({"start-up"}, text); }

// The display backend when $DISPLAY names a display SDL can open and
// QOR_HEADLESS is not "1"; the headless one otherwise. Called on the GUI
// thread, which the display backend then belongs to.
void choose_backend() {
    const char* headless = std::getenv("QOR_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    std::string why;
    if (headless != nullptr && std::string(headless) == "1") {
        why = " (QOR_HEADLESS=1)";
    } else if (display == nullptr || *display == '\0') {
        why = " (no display)";
    } else {
        std::string error;
        if (auto backend = wsl::sdl_backend::start(error)) {
            wsl::install_backend(std::move(backend));
            // With a display, questions are our own skinned dialogs.
            ui::install_message_box_dialog();
            why = std::string(" (display ") + display + ")";
        } else {
            why = " (" + error + ")";
        }
    }
    log_startup(std::string("window system: ") + wsl::current_backend()->name() + why);
}

std::string program_path() {
    try {
        return sys::program_file_path();
    } catch (const std::exception& error) {
        log_startup(std::string("the program file's name cannot be read: ") + error.what());
        return "";
    }
}

// The run's files are deleted even when another thread is still writing:
// the log's file output is stopped first, so nothing writes them again.
void delete_exit_files(app_log& program_log) {
    program_log.close();
    for (const std::string& failure : delete_files(published_exit_files())) {
        log_startup("could not delete " + failure);
        mirn::tell_person("could not delete " + failure);
    }
}

// A second Ctrl+C while the program logs off: delete the run's files, remove
// the exit semaphore's name and end by SIGINT itself, as a shell expects of
// an interrupted program.
[[noreturn]] void quit_now(app_log& program_log) {
    mirn::tell_person("interrupted again: quitting at once");
    delete_exit_files(program_log);
    sys::named_semaphore::unlink(mirn::exit_semaphore_name(::getpid()));
    ::signal(SIGINT, SIG_DFL);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    ::raise(SIGINT);
    _exit(128 + SIGINT);
}

void log_off(int signal) {
    if (signal == SIGINT) {
        mirn::log({"start-up"}, "interrupted (SIGINT): logging off");
        mirn::tell_person("interrupted: logging off (Ctrl+C again quits at once)");
    }
    main_dialog_logoff().request();
}

void install_exit_callback() {
    try {
        mirn::install_exit_watcher([] { main_dialog_logoff().request(); });
    } catch (const mirn::exception& error) {
        log_startup("no exit watcher: " + error.full_text());
    }
}

}  // namespace

void run_program(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (help_requested(arguments)) {
        std::fputs(usage_text(program_invocation_short_name).c_str(), stdout);
        std::fflush(stdout);
        _exit(0);
    }
    // Standard error is the person's unless they asked for the debug log.
    mirn::set_log_echo(debug_requested(arguments));
    // SIGTERM, SIGHUP and SIGINT (log-off, shutdown, Ctrl+C) are taken by a
    // thread of their own; they are blocked before any other thread starts.
    block_logoff_signals();
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    static app_log program_log;  // written by the dialog and its threads until _exit
    start_logoff_signal_thread({log_off, [] { quit_now(program_log); }});
    mirn::install_crash_handler();
    install_exit_callback();
    // The skin data lock is created here, and the skin is loaded from
    // "skin_data.txt" in the program's folder, by the UI layer.

    if (debug_requested(arguments)) program_log.switch_to_debug(debug_log_file);
    // Plugins unpacked by programs that have ended (even by a crash) go.
    qor::sweep_stale_unpack_folders();
    // The activation hook that hands message boxes to the skinned-window layer
    // is installed here by the UI layer.
    choose_backend();

    {
        CQORDialog dialog(program_path(), arguments, program_log);
        dialog.run();
    }
    // Unpacked plugins go with the program; what a loaded library still
    // holds is left to the next start's sweep.
    qor::forget_unpacked_plugins();

    delete_exit_files(program_log);
    mirn::uninstall_exit_watcher();
    _exit(0);
}

}  // namespace qor
