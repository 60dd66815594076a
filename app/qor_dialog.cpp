/*
 * Runs the program's main window as a modal dialog for one of two roles, client or desk. The
 * constructor settles the role, and run registers a window class whose procedure sends every
 * message back into this object. run_window creates the window, sends WM_INITDIALOG so that
 * gui_start loads the configuration, languages, skins, controls, options and the session
 * controller, and then spins the modal loop. Ticks of a periodic timer feed the watchdog, the
 * session, the chat and logo downloads. Other threads reach the GUI thread only through posted
 * messages and the two locks, and teardown after the loop drops the session before the window is
 * destroyed.
 */
#include "app/qor_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "app/chat_text.h"
#include "app/configuration_loader.h"
#include "app/console_commands.h"
#include "app/exit_files.h"
#include "app/file_transfer_button.h"
#include "app/logoff_relay.h"
#include "app/main_window_controls.h"
#include "app/main_window_forms.h"
#include "app/main_window_keys.h"
#include "app/log_viewer.h"
#include "app/main_window_logo.h"
#include "app/main_window_skin.h"
#include "app/main_window_texts.h"
#include "app/remembered_credentials.h"
#include "app/session_controller.h"
#include "app/session_plugins.h"
#include "app/session_texts.h"
#include "app/settings_dialog_open.h"
#include "app/user_settings.h"
#include "core/exit_watcher.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "core/log_text.h"
#include "core/paths.h"
#include "core/person_output.h"
#include "core/random.h"
#include "platform/sys/named_semaphore.h"
#include "platform/sys/program_file.h"
#include "platform/wsl/wsl.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_protocol.h"
#include "transports/wpad.h"
#include "ui/frames/dialog_hook.h"
#include "ui/frames/frame_views.h"
#include "ui/frames/tooltip.h"
#include "ui/frames/window_placement.h"
#include "ui/menus/menu_tracking.h"
#include "ui/menus/system_menu.h"
#include "ui/dialog_texts.h"
#include "ui/dialogs/dialog_display.h"
#include "ui/dialogs/markup_dialog.h"
#include "ui/dialogs/message_box_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/markup/markup_writer.h"
#include "ui/widgets/multi_line_edit.h"
#include "ui/widgets/skin_button.h"
#include "ui/language.h"
#include "ui/rich_text/rich_controls.h"
#include "ui/rich_text/skin_static.h"

namespace qor {
namespace {

// The one dialog inside run(): set after its class is registered and cleared before the class
// goes, so main_dialog() returns null outside a run.
CQORDialog* g_main_dialog = nullptr;  // GUI thread only

// Yes means client and any other answer means desk. The skin hook is emplaced only when dialogs
// can be shown and the skin loads; otherwise the box comes up plain.
role ask_role() {
    // The question comes before the main window: the skin is read for it, so
    // that it looks like the program's other dialogs.
    std::optional<ui::thread_dialog_hook> skinned;
    if (ui::dialogs_can_be_shown() &&
        load_program_skin(sys::program_folder(), [](const std::string& line) { mirn::log({"dialog"}, line); }))
        skinned.emplace();
    return wsl::message_box(0, role_question_text, role_question_caption, role_question_flags) ==
                   wsl::IDYES
               ? role::client
               : role::desk;
}

}  // namespace

CQORDialog* main_dialog() { return g_main_dialog; }

// detect_role gets the question as a callback, so ask_role runs only if detect_role decides to
// call it.
CQORDialog::CQORDialog(const std::string& program_path, std::vector<std::string> arguments,
                       app_log& log)
    : arguments_(std::move(arguments)), log_(log) {
    const role r = detect_role(program_path, [] { return ask_role() == role::client; });
    is_client = r == role::client;
    // The chat is built here because it needs the role, and it is shared by the chat window, the
    // debug log and the recorder that gui_start adds later.
    chat_ = std::make_unique<chat>(is_client, chat_link_);
    window_class = window_class_name(r);
    select_settings_folder();
}

CQORDialog::~CQORDialog() {
    // The global is cleared only if it still points here, so destroying some other instance leaves
    // a running dialog reachable.
    if (g_main_dialog == this) g_main_dialog = nullptr;
}

// Returns 0 when the class or the window cannot be made; otherwise it returns the modal loop's
// result.
wsl::lresult CQORDialog::run() {
    // The class's procedure reaches this dialog, so the class lives as long as the run.
    if (!wsl::register_class(window_class, [this](wsl::hwnd w, std::uint32_t m, wsl::wparam wp,
                                                  wsl::lparam lp) {
            return window_proc(w, m, wp, lp);
        })) {
        log("the main window class could not be registered: " + wsl::last_error());
        return 0;
    }
    g_main_dialog = this;
    const wsl::lresult result = run_window();
    g_main_dialog = nullptr;
    wsl::unregister_class(window_class);
    return result;
}

wsl::lresult CQORDialog::run_window() {
    wsl::create_struct spec;
    spec.class_name = window_class;
    spec.style = main_window_style();
    window_ = wsl::create_window(spec);
    if (window_ == 0) {
        log("the main window could not be created: " + wsl::last_error());
        return 0;
    }
    // The logoff relay and the request queue post to this window from other threads. Both are
    // cleared right after the loop, so nothing is posted to a destroyed window.
    main_dialog_logoff().set_window(window_);
    requests_.set_window(window_);
    // The message is sent, not posted, so gui_start finishes before the loop starts. If gui_start
    // ends the dialog, the loop returns at once.
    wsl::send_message(window_, wsl::WM_INITDIALOG, 0, 0);
    const wsl::modal_result ending =
        wsl::run_modal_loop(window_, [this](const wsl::msg& m) { return pre_translate(m); });
    main_dialog_logoff().set_window(0);
    // What came after the last timer step, such as the server's last word.
    show_chat(static_cast<std::size_t>(-1));
    // The link is cut before the session is destroyed, so the chat never holds a pointer to a
    // freed session.
    chat_link_.set_session(nullptr);
    session_.reset();
    requests_.set_window(0);
    watchdog_.reset();
    end_main_window_skin();
    wsl::destroy_window(window_);
    window_ = 0;
    return ending.result;
}

// Handled messages return at once. WM_SYSCOMMAND reaches def_window_proc only when on_syscommand
// declines it.
wsl::lresult CQORDialog::window_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                     wsl::lparam l) {
    switch (message) {
    case wsl::WM_INITDIALOG:
        gui_start();
        return 1;
    case wsl::WM_TIMER:
        on_timer(w);
        return 0;
    case request_message:
        take_request();
        return 0;
    case console_input_message:
        take_console_input();
        return 0;
    case status_text_message:
        take_status_text();
        return 0;
    case wsl::WM_QUERYENDSESSION:
        on_logoff();
        return 0;
    case wsl::WM_ENDSESSION:
        on_logoff();
        return 1;
    case wsl::WM_CLOSE:
        request_close();
        return 0;
    case wsl::WM_SYSCOMMAND:
        if (on_syscommand(w)) return 0;
        break;
    // The screen point is packed into lparam as two 16-bit halves. Casting each half to int16_t
    // keeps coordinates negative on monitors to the left of or above the primary one.
    case ui::button_right_click_message:
        on_context_menu(static_cast<int>(w), {static_cast<std::int16_t>(wsl::low_word(static_cast<wsl::wparam>(l))),
                                              static_cast<std::int16_t>(wsl::high_word(static_cast<wsl::wparam>(l)))});
        return 0;
    case wsl::WM_COMMAND:
        on_command(wsl::low_word(w), wsl::high_word(w));
        return 0;
    default:
        break;
    }
    return wsl::def_window_proc(window, message, w, l);
}

// Sees every message of the modal loop before dispatch, and a true result swallows it. Keys count
// only when aimed at the main window or one of its direct children.
bool CQORDialog::pre_translate(const wsl::msg& message) {
    if (message.message == wsl::WM_KEYDOWN && window_ != 0 && message.window != 0 &&
        (message.window == window_ || wsl::get_parent(message.window) == window_) &&
        on_key(message))
        return true;
    // The watchdog asks the GUI thread to close with a thread message.
    if (message.window == 0 && message.message == wsl::WM_CLOSE) {
        log("close requested by the GUI watchdog");
        // not_silent is cleared here as on_logoff clears it, before the close is posted.
        options_.not_silent = 0;
        request_close();
        return true;
    }
    return false;
}

// A true result consumes the key. The debug and new-line cases return false, so the focused
// control still gets the key; for a new line that means the multi-line edit inserts the break
// itself.
bool CQORDialog::on_key(const wsl::msg& message) {
    const wsl::hwnd input = wsl::get_dlg_item(window_, main_control::chat_input);
    switch (classify_main_window_key(static_cast<std::uint32_t>(message.w), modifiers_held(),
                                     message.window == input)) {
    case main_window_key::debug_log:
        if (!debug_chat_->enabled()) debug_chat_->enable();
        return false;
    case main_window_key::debug_filter:
        // The filter is read from the chat input, and the field is emptied so the filter text is
        // never sent as chat.
        debug_chat_->change_filters(cut_debug_filter(wsl::get_window_text(input)));
        wsl::set_window_text(input, "");
        return false;
    case main_window_key::escape:
        on_escape();
        return true;
    case main_window_key::send_chat:
        send_chat_input();
        return true;
    case main_window_key::new_line:
        return false;
    case main_window_key::other:
        break;
    }
    // Enter elsewhere presses the action button while it shows.
    const wsl::hwnd action = wsl::get_dlg_item(window_, main_control::action);
    if (message.w == wsl::VK_RETURN && wsl::is_window_visible(action)) {
        on_command(main_control::action, wsl::BN_CLICKED);
        return true;
    }
    return false;
}

void CQORDialog::on_escape() {
    // A stray Escape must not end a session: during one it asks first.
    if (session_ && (session_->status() & 0xF) != 0 &&
        message_box(language_text("DO_DISCONNECT"), language_text("QUESTION"), session_question_flags) !=
            wsl::IDYES)
        return;
    close();
}

// The order matters. Configuration comes before languages and menus, which read it. Controls exist
// before they are skinned. Options are parsed after the configuration because the relay and
// touch-pad settings merge both. The session controller is built last, because it takes config_
// and options_.
void CQORDialog::gui_start() {
    log("Starting GUI");
    log((mirn::format("role %1%, window class %2%") % (is_client ? "client" : "desk") %
         window_class).str());
    // The frame is skinned here; the controls inside (code field, chat,
    // menus, buttons) come with the controls layer.
    start_action_table actions;
    // load_configuration fills actions, which are then moved into parse_command_line.
    // Configuration errors are shown in unowned boxes, since the main window is not yet visible.
    config_ = load_configuration(is_client ? role::client : role::desk, log_, actions,
                                 [](const std::string& text, const std::string& caption) {
                                     wsl::message_box(0, text, caption, wsl::MB_OK);
                                 });
    mirn::set_wpad_wanted(config_.proxy_auto_detect);
    load_languages();
    create_controls();
    skin_main_window(window_, is_client, sys::program_folder(),
                     [this](const std::string& line) { log(line); });
    apply_control_skins(window_, is_client);
    face_ = std::make_unique<main_window_face>(window_, is_client,
                                               [this](const std::string& line) { log(line); });
    layout_ = std::make_unique<main_window_layout>(window_);
    chat_window_ = std::make_unique<chat_window>(window_, *chat_, [this](const std::string& line) { log(line); });
    debug_chat_ = std::make_unique<debug_chat_log>(*chat_, is_client);
    options_ = parse_command_line(arguments_, is_client ? role::client : role::desk,
                                  std::move(actions));
    // The exit files are published as soon as the output and log file names are known, before
    // anything that may end the start.
    publish_exit_files(options_.output_file, config_.log_file);
    for (const std::string& line : options_.log_lines) {
        log(line);
        mirn::tell_person(line);
    }
    // The configuration can turn the client's touch pad on but never off.
    if (is_client && config_.touch_pad) options_.touch_pad = 1;
    // The command-line relay is applied before the session controller is built, so the session
    // starts with the overridden server.
    apply_relay_option();
    {
        // notify_parent uses the notifier from other threads, so even its first setup is done
        // under the lock.
        std::lock_guard guard(notifier_lock_);
        notifier_.configure(options_.notification_thread, options_.notification_message);
    }
    session_ = std::make_unique<session_controller>(*this, config_, options_, is_client,
                                                    static_cast<std::uint64_t>(window_));
    chat_link_.set_session(session_.get());
    chat_recorder_ = std::make_unique<session_chat_recorder>(session_->gate());
    chat_->set_recorder(chat_recorder_.get());
    if (options_.console) {
        // Console input arrives on the console's own thread. Posting a message moves the handling
        // to take_console_input on the GUI thread.
        console_ = std::make_unique<console_front_end>([window = window_] {
            wsl::post_message(window, console_input_message, 0, 0);
        });
    }

    // A refused start dialog ends the dialog before the timer, the watchdog and the visible window
    // exist.
    if (!start_dialog_accepted()) {
        wsl::end_dialog(window_, dialog_result_closed);
        return;
    }
    log("check gui");
    log("num pad");
    // The random generator is seeded with the current time in whole seconds.
    mirn::seed_random(static_cast<unsigned>(std::time(nullptr)));
    apply_caption(window_, is_client);
    log("plugin mgr");
    log("Update UI");
    refresh_face();  // the form's size first, so that "pos" places the window as it shows
    run_main_actions("load");
    refresh_face();
    create_touch_pad();  // beside the main window, once the window has its form and place
    // The watchdog is started before the timer because every tick beats it.
    start_watchdog();
    wsl::set_timer(window_, gui_timer_id, gui_timer_period_ms);
    wsl::show_window(window_, wsl::SW_SHOW);
    log("Starting GUI 3.0.4 compiled on Jun 20 2007");
    // The session starts only after the window is shown, so a missing-relay box or a connection
    // attempt has a visible owner.
    start_session();
}

void CQORDialog::start_session() {
    // The client connects at once to the code it was given; the desk creates
    // a session at once when asked for its code.
    if ((is_client && !options_.connect_code.empty()) || (!is_client && options_.get_code != 0)) {
        // Without a relay no attempt can succeed: say how to name one, and
        // end as a refused start does.
        if (!relay_is_configured()) {
            explain_missing_relay();
            end_dialog();
            return;
        }
        // The same entry point as the action button, so an automatic start behaves like a click.
        session_->on_action();
    }
}

// The command-line relay replaces both the server and its display name, and the language texts are
// given the new name so texts naming the server show it.
void CQORDialog::apply_relay_option() {
    if (options_.relay.empty()) return;
    log("relay from the command line: " + options_.relay);
    config_.server = options_.relay;
    config_.server_display_name = server_display_name(config_.server);
    ui::program_language_texts().set_server_display_name(config_.server_display_name);
}

// An empty server and the value "-1" both count as no relay.
bool CQORDialog::relay_is_configured() const {
    return !config_.server.empty() && config_.server != "-1";
}

void CQORDialog::explain_missing_relay() {
    std::string file = configuration_file_name;
    try {
        // Expansion may throw mirn::exception. The unexpanded name is then kept, and the box still
        // names the section, which is the window class.
        file = mirn::expand_filename(configuration_file_name);
    } catch (const mirn::exception&) {
        // The short name still tells the person which file is meant.
    }
    message_box(language_text("ERROR_NO_RELAY") +
                    (mirn::format("\nThis program reads the section [%1%] of %2%.") %
                     window_class % file).str(),
                session_error_caption, session_error_flags);
}

// A local logo loads at once. A web logo downloads on its own detached task, and
// take_downloaded_logo picks up the file on a later tick.
void CQORDialog::show_logo(const std::string& value) {
    if (!is_web_logo(value)) {
        load_logo(window_, value, sys::program_folder(), [this](const std::string& line) { log(line); });
        return;
    }
    log("loading logo " + value);
    logo_download_.reset();  // an earlier download ends first (it is time-bounded)
    logo_download_ = std::make_unique<logo_download>(value, [this](const std::string& line) { log(line); });
    logo_download_->detach();
}

// Polled on every timer tick. It loads a logo only when take_file yields a file name.
void CQORDialog::take_downloaded_logo() {
    if (!logo_download_) return;
    if (const std::optional<std::string> file = logo_download_->take_file()) {
        load_logo(window_, *file, sys::program_folder(), [this](const std::string& line) { log(line); });
    }
}

void CQORDialog::take_request() {
    // Other threads queue requests and post request_message, and each message takes one request
    // from the queue.
    const std::optional<std::string> request = requests_.take();
    if (!request) return;
    // The session key never reaches a log: it lets anyone rejoin the session.
    const bool identity = request->find("m_key_string") != std::string::npos;
    request_log_.line("new request :" +
                      (identity ? std::string("(the session's id and key)") : mirn::loggable(*request)));
    if (!session_ || !session_->handle_request(*request)) {
        request_log_.line("request not handled: " + mirn::loggable(*request));
    }
    // What the request put into the chat shows now, not a tick later.
    show_chat();
}

// Entries named "-" are not loaded but keep their places, so default_language counts them.
// Example: with languages {"fr","-",X}, where X is the fallback language, the default index starts
// at 2. A default_language of 1 points at "-", so "invalid lang change ID" is logged and the
// fallback is used.
void CQORDialog::load_languages() {
    ui::language_texts& texts = ui::program_language_texts();
    std::vector<std::string> names;
    for (const std::string& name : config_.languages) {
        if (name != "-") names.push_back(name);
    }
    // An all-"-" or empty list still loads the fallback language.
    if (names.empty()) names.push_back(ui::fallback_language);
    texts.load_language_files(sys::program_folder(), names, true);
    texts.set_server_display_name(config_.server_display_name);

    const auto english = std::find(config_.languages.begin(), config_.languages.end(),
                                   std::string(ui::fallback_language));
    int index = english == config_.languages.end()
                    ? -1
                    : static_cast<int>(english - config_.languages.begin());
    if (config_.default_language) index = *config_.default_language;
    if (index >= 0 && index < static_cast<int>(config_.languages.size()) &&
        config_.languages[static_cast<std::size_t>(index)] != "-") {
        texts.set_current_language(config_.languages[static_cast<std::size_t>(index)]);
    } else {
        if (config_.default_language) log("invalid lang change ID");
        texts.set_current_language(ui::fallback_language);
    }
}

// An empty markup means no start dialog is configured, and the start goes on. Only a result of 1
// accepts it. Without a display, show_markup_dialog returns 2, so a configured start dialog then
// blocks the start.
bool CQORDialog::start_dialog_accepted() {
    const std::string markup = ui::markup_dialog_text("sod_dialog", sys::program_folder());
    if (markup.empty()) return true;
    if (show_markup_dialog(markup, {}, nullptr) == 1) return true;
    log("the start dialog \"sod_dialog\" was not accepted: not starting");
    return false;
}

// The watchdog acts in two stages. It first posts a thread message with no window, which
// pre_translate turns into a close. It then ends the process with _exit(0), which runs no
// destructors, so the exit semaphore is unlinked by hand first.
void CQORDialog::start_watchdog() {
    const wsl::thread_id gui_thread = wsl::current_thread_id();
    watchdog_actions actions;
    actions.request_close = [gui_thread] {
        mirn::log({"GUI watchdog"}, "the GUI thread does not answer: asking it to close");
        wsl::post_thread_message(gui_thread, wsl::WM_CLOSE, 0, 0);
    };
    actions.kill = [] {
        mirn::log({"GUI watchdog"}, "the GUI thread still does not answer: ending the process");
        // The exit semaphore's name would outlive the process.
        sys::named_semaphore::unlink(mirn::exit_semaphore_name(::getpid()));
        _exit(0);
    };
    watchdog_ = std::make_unique<gui_watchdog>(std::move(actions));
}

// Other timer ids are ignored. Ticking the session before show_chat lets lines added by the tick
// show in the same tick.
void CQORDialog::on_timer(wsl::wparam id) {
    if (id != gui_timer_id) return;
    if (watchdog_) watchdog_->beat();
    if (session_) session_->on_tick();
    show_chat();
    take_downloaded_logo();
}

// most caps the number of lines taken. Each line goes to the log, and to the console as plain
// text, before the chat window shows the whole batch.
void CQORDialog::show_chat(std::size_t most) {
    const std::string time = time_of_day_text();
    const std::vector<std::string> lines = chat_->take_lines(time, most);
    for (const std::string& line : lines) {
        const debug_chat_log::quiet_scope own_lines;  // the chat's log lines stay out of it
        log("chat: " + mirn::loggable(line, mirn::max_line_bytes));
        if (console_) console_->print(time + " " + plain_text(line));
    }
    if (chat_window_) chat_window_->show_lines(time, lines);
    // New lines may restore a minimized or iconized window, as chat_restores_window decides from
    // the "connect" actions and the current window state.
    if (!lines.empty() && window_ != 0 &&
        chat_restores_window(options_.start_actions.main_actions("connect"),
                             (wsl::get_window_long(window_, wsl::GWL_STYLE) & wsl::WS_MINIMIZE) != 0,
                             window_requests_.iconized)) {
        // layout_changed is saved and put back around the restore, so a change pending before it
        // is neither lost nor invented by it.
        const bool layout_changed = window_requests_.layout_changed;
        on_syscommand(wsl::SC_RESTORE);
        window_requests_.layout_changed = layout_changed;
    }
}

void CQORDialog::take_console_input() {
    if (!console_) return;
    // All lines typed since the last message are handled in one pass, then show_chat makes the
    // console's chat lines visible at once.
    for (const std::string& typed : console_->take_typed()) {
        const console_command command = read_console_command(typed);
        switch (command.what) {
        case console_command::kind::chat:
            chat_->send_typed(command.argument);
            break;
        case console_command::kind::send:
            session_->plugins().button_action(
                "file_transfer", plugin_protocol::file_transfer_button,
                "send " + mirn::expand_filename(command.argument));
            break;
        case console_command::kind::help:
            console_->print(console_help_text);
            break;
        case console_command::kind::unknown:
            console_->print("unknown command \"" + command.argument + "\"; " + console_help_text);
            break;
        }
    }
    show_chat();
}

// apply_main_actions records window requests through window_requests_. "pos" and "logo" are
// handled here because they need the window. layout_changed is cleared before refresh_face, so
// each change is applied once.
void CQORDialog::run_main_actions(std::string_view event) {
    const start_action_table& actions = options_.start_actions;
    const auto event_actions = actions.main_actions(event);
    apply_main_actions(event_actions, window_requests_,
                       program_main_action_effects([this](const std::string& line) {
                           log(line);
                       }));
    for (const main_action& action : event_actions) {
        if (action.key == "pos")
            ui::place_window(window_, action.value, [this](const std::string& line) { log(line); });
        if (action.key == "logo") show_logo(action.value);
    }
    if (window_requests_.layout_changed) {
        window_requests_.layout_changed = false;
        refresh_face();
    }
}

// Returns false when no target is configured or when the notification fails, and a failure is
// logged. The lock keeps calls from the GUI thread and from network threads apart.
bool CQORDialog::notify_parent(std::uint32_t code, std::uint32_t value) {
    std::lock_guard guard(notifier_lock_);
    if (notifier_.target() == 0) return false;
    if (notifier_.notify(code, value)) return true;
    log(notifier_.failure());
    return false;
}

// May run on any thread. The hook is installed per call for the calling thread, and an empty
// caption is replaced by the program's default caption.
int CQORDialog::message_box(const std::string& text, const std::string& caption,
                            std::uint32_t flags) {
    // Boxes of network threads are skinned like those of the GUI thread.
    const ui::thread_dialog_hook skinned;
    return wsl::message_box(window_, text, caption.empty() ? "QOR Glint" : caption, flags);
}

// A result of 2 means refused. results is filled only when a pointer is given, with whatever the
// dialog holds after it closes.
int CQORDialog::show_markup_dialog(const std::string& markup,
                                   const std::vector<std::pair<std::string, std::string>>& replacements,
                                   std::string* results) {
    // A dialog nobody can see counts as refused.
    if (!ui::dialogs_can_be_shown()) {
        log("a dialog cannot be shown without a display: taken as refused");
        return 2;
    }
    ui::markup_dialog dialog(window_);
    const auto result = static_cast<int>(dialog.show(markup, replacements));
    if (results) *results = ui::write_markup(dialog.results_document());
    return result;
}

// Returns 0 without a display. For any result other than 1, nothing is remembered and the prompt
// keeps its values. Example: on a retry with saved credentials, the form shows the refused user
// and password, but the save box stays ticked as it was saved.
int CQORDialog::ask_credentials(credential_prompt& prompt) {
    if (!ui::dialogs_can_be_shown()) return 0;
    log("asking for the credentials of " + prompt.remember_kind + " " + prompt.endpoint +
        (prompt.retry ? " again" : ""));
    const remembered_credentials remembered = read_remembered_credentials(prompt.remember_kind, prompt.endpoint);
    ui::password_form form;
    form.title = ui::language_text_or_key(prompt.title_key);
    form.description = ui::language_text_or_key(prompt.description_key);
    form.user_label = ui::language_text_or_key("AUTH_PROXY_USERNAME");
    form.password_label = ui::language_text_or_key("AUTH_PROXY_PASSWORD");
    form.save_label = ui::language_text_or_key("AUTH_PROXY_SAVE_PWD");
    // Refused credentials are offered again for correction, not remembered ones.
    const bool use_remembered = remembered.saved && !prompt.retry;
    form.user = use_remembered ? remembered.user : prompt.user;
    form.password = use_remembered ? remembered.password : prompt.password;
    form.save = remembered.saved;
    ui::password_dialog dialog(window_, form);
    const int result = dialog.show();
    if (result != 1) return result;
    // After an accept, the remembered record is rewritten with the form's save flag, user and
    // password, and the prompt takes the new values.
    write_remembered_credentials(prompt.remember_kind, prompt.endpoint, {form.save, form.user, form.password});
    prompt.user = form.user;
    prompt.password = form.password;
    return result;
}

// Only the latest text is stored. If several arrive before the GUI thread reads, the panel shows
// only the last one. Before the window exists, the text is kept but no message is posted.
void CQORDialog::show_status(const std::string& text) {
    // Any thread: the description panel takes the text on the GUI thread.
    log("status: " + text);
    if (console_) console_->print(plain_text(text));
    {
        std::lock_guard guard(status_lock_);
        status_text_ = text;
    }
    if (window_ != 0) wsl::post_message(window_, status_text_message, 0, 0);
}

void CQORDialog::take_status_text() {
    std::string text;
    {
        std::lock_guard guard(status_lock_);
        text = status_text_;
    }
    wsl::set_window_text(wsl::get_dlg_item(window_, main_control::description), text);
}

void CQORDialog::switch_to_debug() { log_.switch_to_debug(debug_log_file); }

void CQORDialog::chat_line(const std::string& text) { chat_->show_notice(text, false); }

// Clearing iconized and refreshing returns the window to its normal form for the next session.
void CQORDialog::chat_session_ended() {
    chat_->end_session();
    // The next session starts in the normal form.
    window_requests_.iconized = false;
    refresh_face();
}

// The parent is notified with code 2 on every refresh while connected, not only on the first. The
// console prints the desk's code only when it differs from the last code printed.
void CQORDialog::refresh_view() {
    refresh_face();
    if (chat_window_) chat_window_->refresh();
    // An embedding process learns that the session is connected, and the
    // console shows the desk's session code.
    if (session_ && is_connected_state(session_->status())) notify_parent(2, 0);
    if (console_ && session_ && !is_client) {
        const std::string code = session_->state().code();
        if (!code.empty() && code != console_code_) {
            console_code_ = code;
            console_->print("Session code: " + code);
        }
    }
}

// The state is the low four bits of the session status, and 0 without a session. View skins are
// reapplied only when the view changes or texts_changed is set. The form layout is applied on
// every call. The desk's code field is written only when it differs. A changed window status is
// logged and sent to plugin instances as "window-status".
void CQORDialog::refresh_face(bool texts_changed) {
    if (!face_) return;
    const int state = session_ ? (session_->status() & 0xF) : 0;
    const std::uint32_t gui_status = session_ ? session_->plugins().host().gui_status() : 0;
    const bool connected = is_connected_state(state);
    if (face_->select_view(state, gui_status, window_requests_.iconized) || texts_changed) {
        if (const auto view = ui::frame_view_name(face_->view())) apply_view(window_, *view);
        apply_control_skins(window_, is_client);
    }
    layout_->apply(choose_main_window_form(connected, chat_link_.old_peer(), window_requests_.iconized));
    if (!is_client && session_) {
        const std::string code = session_->state().code();
        const wsl::hwnd field = wsl::get_dlg_item(window_, main_control::code_field);
        if (!code.empty() && wsl::get_window_text(field) != code) wsl::set_window_text(field, code);
    }
    if (const std::optional<std::string> status = face_->update_status(window_requests_)) {
        log("window status " + *status);
        if (session_)
            session_->plugins().host().deliver_to_instances(make_event("window-status", *status),
                                                            false);
    }
}

// A failure to create the controls is only logged, and the rest of the setup goes on. The language
// menu entries come from config_.languages, so the configuration must already be loaded.
void CQORDialog::create_controls() {
    std::string error;
    if (!create_main_controls(window_, error)) log("the main window's controls: " + error);
    ui::install_skinned_buttons();
    ui::install_rich_text_controls();
    // The chat view scrolls and follows the end of the conversation.
    if (ui::skin_static* chat = ui::skin_static::create(wsl::get_dlg_item(window_, main_control::chat_view)))
        chat->set_scrollable(true);
    // The chat input takes several lines: Shift+Enter starts a new one.
    ui::multi_line_edit::create(wsl::get_dlg_item(window_, main_control::chat_input));
    // The desk's code field shows the code the relay gave.
    if (!is_client)
        wsl::send_message(wsl::get_dlg_item(window_, main_control::code_field), wsl::EM_SETREADONLY, 1, 0);
    language_entries_ = language_menu_entries(config_.languages);
    build_menus();
}

// The language radio marks the current language. The system menu receives its additions built from
// this menu.
void CQORDialog::build_menus() {
    language_menu_ = build_language_menu(language_entries_, ui::program_language_texts().current_language());
    ui::set_system_menu_additions(window_, build_system_menu_additions(language_menu_));
}

// The settings buttons get the application menu plus the plugins' additions. The chat view and the
// send button get their own menus. Other controls get none, and an empty menu shows nothing. The
// tooltip is hidden so it does not cover the popup.
void CQORDialog::on_context_menu(int control, wsl::point screen) {
    ui::menu menu;
    if (control == main_control::settings || control == main_control::settings_connected) {
        menu = build_application_menu(language_menu_, is_client);
        if (session_) menu.append(session_->plugins().menus().settings_additions());
    } else if (control == main_control::chat_view) {
        menu = build_chat_view_menu();
    } else if (control == main_control::send_chat) {
        menu = build_send_button_menu(is_client, chat_link_.old_peer());
    }
    if (menu.empty()) return;
    ui::hide_tooltip();
    ui::track_popup_menu(menu, 0, screen, window_);
}

void CQORDialog::on_command(int id, int code) {
    // Ids 230 to 330 are language entries at index id - 230. After a switch, the radio mark moves
    // and the system menu additions are rebuilt, since they are built from a copy of the menu.
    if (id >= 230 && id <= 330) {
        language_switch_effects effects;
        effects.log = [this](const std::string& line) { log(line); };
        effects.refresh = [this] {
            apply_caption(window_, is_client);
            refresh_face(true);
            if (session_)
                session_->plugins().host().deliver_to_instances(make_event("update-language"), false);
        };
        if (switch_language(window_, language_entries_, id - 230, effects)) {
            language_menu_.check_radio(language_menu_first_id, language_menu_last_id,
                                       static_cast<std::uintptr_t>(id));
            ui::set_system_menu_additions(window_, build_system_menu_additions(language_menu_));
        }
        return;
    }
    // Ids 16 to 31 all act as the settings button. The chat window then gets the first chance at
    // any command.
    if (id >= 16 && id <= 31) id = main_control::settings;
    if (chat_window_ && chat_window_->run_command(id)) return;
    switch (id) {
    case menu_command::enable_debug_log:
        enable_debug_log();
        break;
    case menu_command::normal_priority:
    case menu_command::high_priority:
        program_main_action_effects([this](const std::string& line) { log(line); })
            .set_priority(id == menu_command::high_priority ? "high" : "normal");
        break;
    case menu_command::log:
        show_log();
        break;
    case main_control::close_program:
        if (code == wsl::BN_CLICKED) close();
        break;
    case main_control::action:
        if (code == wsl::BN_CLICKED) on_action_button();
        break;
    case main_control::end_session:
        if (code == wsl::BN_CLICKED) on_end_session_button();
        break;
    case main_control::send_chat:
        if (code == wsl::BN_CLICKED) send_chat_input();
        break;
    case main_control::code_field:
        if (code == wsl::EN_CHANGE && is_client && session_) {
            const std::string typed =
                wsl::get_window_text(wsl::get_dlg_item(window_, main_control::code_field));
            // The typed code is stored in the session state under mirn::library_guard.
            mirn::library_guard guard;
            session_->state().code_text = typed;
        }
        break;
    case menu_command::show_touch_pad:
        if (touch_pad_) touch_pad_->show();
        break;
    case main_control::settings:
    case main_control::settings_connected:
        // A button's click, or the menus' "Settings" (code 0).
        if (code == wsl::BN_CLICKED || code == 0)
            open_settings_dialog({window_, config_.server_display_name, language_menu_, log_.is_debug(),
                                  session_ ? &session_->plugins() : nullptr,
                                  [this](const std::string& line) { log(line); }});
        break;
    case main_control::file_transfer_plugin:
        if (code == wsl::BN_CLICKED && session_) send_chosen_file(window_, session_->plugins());
        break;
    default:
        // Unknown ids at or above the plugin host's first command id go to the plugins' menus.
        if (session_ && id >= static_cast<int>(plugin_host::first_command_id))
            session_->plugins().menu_command(static_cast<std::uint32_t>(id));
        break;
    }
}

// Does nothing once debug logging is on. Otherwise it switches the log and tells the plugin
// libraries with a "debug-log" event.
void CQORDialog::enable_debug_log() {
    if (log_.is_debug()) return;
    switch_to_debug();
    if (session_) session_->plugins().host().deliver_to_libraries(make_event("debug-log", true));
}

// Opens the debug log file while debugging, and the configured log file otherwise. A failure to
// open is only logged.
void CQORDialog::show_log() {
    std::string error;
    if (!open_log_viewer(log_.is_debug() ? debug_log_file : config_.log_file, log_.is_debug() || log_.has_file(),
                         error))
        log(error);
}

// Client only. The pad is built next to the code field. If creation fails, it is logged and
// dropped, so later show requests do nothing. It is shown at once only when the option asks for
// it; otherwise the menu command show_touch_pad shows it.
void CQORDialog::create_touch_pad() {
    if (!is_client) return;
    touch_pad_ = std::make_unique<touch_pad>(wsl::get_dlg_item(window_, main_control::code_field),
                                             [this](const std::string& line) { log(line); });
    std::string error;
    if (!touch_pad_->create(error)) {
        log("the touch pad: " + error);
        touch_pad_.reset();
        return;
    }
    if (options_.touch_pad != 0) touch_pad_->show();
}

void CQORDialog::on_action_button() {
    if (!session_) return;
    // The missing-relay box appears only while the session status is 0. In any other state the
    // click goes to the session.
    if (!relay_is_configured() && !is_connected_state(session_->status()) &&
        session_->status() == 0) {
        explain_missing_relay();
        return;
    }
    session_->on_action();
}

void CQORDialog::on_end_session_button() {
    if (!session_) return;
    // Asks before disconnecting only when not_silent is 1 and the session is connected.
    if (options_.not_silent == 1 && is_connected_state(session_->status()) &&
        message_box(language_text("DO_DISCONNECT"), language_text("QUESTION"),
                    session_question_flags) != wsl::IDYES)
        return;
    session_->close_connection();
}

// The input is cleared only when send_typed succeeds, so text that failed to send stays for
// another try.
void CQORDialog::send_chat_input() {
    const wsl::hwnd input = wsl::get_dlg_item(window_, main_control::chat_input);
    const std::string typed = chat_window::typed_markup(wsl::get_window_text(input));
    if (typed.empty()) return;
    if (chat_->send_typed(typed)) wsl::set_window_text(input, "");
    show_chat();
}

// Before gui_start builds the face, the status reads "normal".
std::string CQORDialog::window_status() const { return face_ ? face_->status() : "normal"; }

bool CQORDialog::on_syscommand(wsl::wparam command) {
    // The menu commands of the system menu (languages, settings) are the
    // window's own commands.
    const bool language = command >= language_menu_first_id && command <= language_menu_last_id;
    // Commands masked to 16 come from 16 to 31, which on_command maps to settings. They, 118 to
    // 123 and the language ids are forwarded with code 0, the code the settings case accepts from
    // menus.
    if (language || (command >= 118 && command <= 123) || (command & ~wsl::wparam{0xF}) == 16) {
        on_command(static_cast<int>(command), 0);
        return true;
    }
    const bool minimized =
        (wsl::get_window_long(window_, wsl::GWL_STYLE) & wsl::WS_MINIMIZE) != 0;
    switch (command & wsl::SC_COMMAND_MASK) {
    case wsl::SC_CLOSE:
        close();
        return true;
    case wsl::SC_MINIMIZE:
        wsl::show_window(window_, wsl::SW_MINIMIZE);
        refresh_face();
        return true;
    // While minimized, it refreshes and returns false so the default handling runs. Otherwise it
    // toggles iconized. Example: a normal window becomes iconized, and a second press brings back
    // the normal form.
    case wsl::SC_MAXIMIZE:
        // The title button that iconizes the window.
        if (minimized) {
            refresh_face();
            return false;
        }
        window_requests_.iconized = !window_requests_.iconized;
        refresh_face();
        return true;
    case wsl::SC_RESTORE:
        // A restore on a window that is not minimized, without a connected session, only
        // refreshes. Otherwise iconized is cleared and a minimized window is restored.
        if (!minimized && !(session_ && is_connected_state(session_->status()))) {
            refresh_face();
            return true;
        }
        window_requests_.iconized = false;
        if (minimized) wsl::show_window(window_, wsl::SW_RESTORE);
        refresh_face();
        return true;
    default:
        return false;
    }
}

// The posted WM_CLOSE reaches request_close, which posts SC_CLOSE, and that in turn reaches close.
void CQORDialog::post_close() { wsl::post_message(window_, wsl::WM_CLOSE, 0, 0); }

// Ends the modal loop with dialog_result_closed, and run_window then tears down.
void CQORDialog::end_dialog() { wsl::end_dialog(window_, dialog_result_closed); }

void CQORDialog::on_logoff() {
    log("logoff event");
    // A logoff closes without the disconnect question that not_silent allows.
    options_.not_silent = 0;
    request_close();
}

// Posting SC_CLOSE makes close run later from the message loop, not inside the caller's stack or
// thread.
void CQORDialog::request_close() {
    wsl::post_message(window_, wsl::WM_SYSCOMMAND, wsl::SC_CLOSE, 0);
}

void CQORDialog::close() {
    // A running session is closed first; the dialog ends at once unless the
    // other side has to be told, and then when the session has stopped.
    log("closing");
    // An open settings dialog is cancelled first. If close_program returns false, the dialog stays
    // open, and the parent is notified with 0 only when the dialog actually ends here.
    cancel_settings_dialog();
    if (session_ && !session_->close_program()) return;
    notify_parent(0, 0);
    end_dialog();
}

}  // namespace qor
