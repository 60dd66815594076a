/*
 * Drives the preparation of listed plugins from the GUI thread through a hidden window of its own.
 * Messages posted to it start downloads, report finished jobs and carry download progress, and
 * each handler moves entries through the plugin states. next_step starts a check job for the first
 * wanted entry, unless an entry earlier in the list is being checked or downloaded. A check that
 * fails becomes a transfer request to the host, and a finished transfer runs a download job. Jobs
 * stay in jobs_ by id until their finished message. Progress is kept as own and peer bars and, on
 * a client, reported to the peer.
 */
#include "plugins/plugin_manager.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <set>

#include "core/packet.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/post.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"

namespace qor {
namespace {

constexpr int command_ok = 1;
constexpr int command_cancel = 2;
// The download events of entries up to this index have a message number.
constexpr std::uint32_t max_entries = 0x1000;

// Wanted, listed, loaded and unusable entries are not under way.
bool is_under_way(int state) {
    return state == plugin_state::checking || state == plugin_state::downloading ||
           state == plugin_state::downloaded || state == plugin_state::unpacked;
}

// For example, 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648, so the values
// fit the peer packet's 32-bit fields.
std::int32_t clamped(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Each manager gets its own class name, so several instances can register without clashing.
std::string unique_class_name() {
    static std::atomic<int> counter{0};
    return "QORPluginManager:" + std::to_string(++counter);
}

}  // namespace

// "123" gives 123. "", "12a", "-1" or any value above max_package_size gives nothing, because
// from_chars into an unsigned type takes no sign and the whole text must be consumed.
std::optional<std::uint64_t> announced_package_size(const plugin_entry& entry) {
    const std::string text = entry.value("size");
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        size > plugin_manager::max_package_size) {
        return std::nullopt;
    }
    return size;
}

plugin_manager::plugin_manager(plugin_list& list, download_records& records,
                               plugin_manager_host& host)
    : list_(list), records_(records), host_(host), class_name_(unique_class_name()) {
    // The procedure captures this, so the class is unregistered in the destructor, after the
    // window is destroyed.
    wsl::register_class(class_name_, [this](wsl::hwnd w, std::uint32_t m, wsl::wparam wp,
                                            wsl::lparam lp) { return window_proc(w, m, wp, lp); });
    wsl::create_struct spec;
    spec.class_name = class_name_;
    spec.text = "Plugins";
    window_ = wsl::create_window(spec);
}

plugin_manager::~plugin_manager() {
    // Jobs are cleared before the window is destroyed, so no job thread is still running when the
    // window goes.
    jobs_.clear();  // each waits for its thread
    if (window_ != 0) wsl::destroy_window(window_);
    wsl::unregister_class(class_name_);
}

wsl::lresult plugin_manager::window_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                         wsl::lparam l) {
    // refresh_bar_message is left out, so it does not notify the view.
    const bool own_message = message == start_downloads_message || message == job_finished_message ||
                             (message >= download_event_message &&
                              message < download_event_message + max_entries) ||
                             message == wsl::WM_COMMAND || message == wsl::WM_SYSCOMMAND;
    const wsl::lresult answer = handle_message(window, message, w, l);
    if (own_message) notify_changed();
    return answer;
}

wsl::lresult plugin_manager::handle_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                            wsl::lparam l) {
    if (message >= download_event_message && message < download_event_message + max_entries) {
        // The wparam carries the received byte count. The message number encodes an entry index,
        // but the handler rescans every downloading entry anyway.
        download_event(static_cast<std::size_t>(w));
        return 0;
    }
    switch (message) {
    case start_downloads_message:
        start_downloads();
        return 0;
    case job_finished_message:
        job_finished(static_cast<std::uint32_t>(l));
        return 0;
    case refresh_bar_message:
        return 0;  // the bars are drawn by the view
    case wsl::WM_COMMAND:
        if (wsl::low_word(w) == command_ok) start_wanted_downloads();
        if (wsl::low_word(w) == command_cancel) cancel_downloads();
        return 0;
    case wsl::WM_SYSCOMMAND:
        // Closing only hides the window; it is not passed on to the default procedure, so the
        // window is never destroyed.
        if ((w & wsl::SC_COMMAND_MASK) == wsl::SC_CLOSE) {
            shown_ = false;
            return 0;
        }
        break;
    default:
        break;
    }
    return wsl::def_window_proc(window, message, w, l);
}

void plugin_manager::refresh() {
    for (plugin_entry& entry : list_.entries()) {
        if (entry.value("visible_name").empty()) entry.description["visible_name"] = entry.name();
        // The destination shown is "Start" for auto_start, else "Download" for auto_dl, else "".
        const char* destination = entry.value("auto_start") == "true" ? "Start"
                                  : entry.value("auto_dl") == "true"  ? "Download"
                                                                       : "";
        entry.description["dest_state"] = destination;
    }
    notify_changed();
}

void plugin_manager::post_start_downloads() {
    wsl::post_message(window_, start_downloads_message, 0, 0);
}

void plugin_manager::start_wanted_downloads() {
    bool changed = false;
    for (plugin_entry& entry : list_.entries()) {
        // Only untouched entries are promoted; entries already failed or under way keep their
        // state.
        if (entry.state == plugin_state::listed && entry.value("auto_dl") == "true") {
            entry.state = plugin_state::wanted;
            changed = true;
        }
    }
    shown_ = false;
    if (changed) post_start_downloads();
    // The load is queued even when nothing new was wanted, so plugins already unpacked can still
    // be started.
    host_.queue_plugin_load();
    notify_changed();
}

void plugin_manager::start_downloads() {
    std::int64_t total = 0;
    std::set<std::string> counted;
    bool any_wanted = false;
    for (const plugin_entry& entry : list_.entries()) {
        if (entry.state != plugin_state::wanted) continue;
        any_wanted = true;
        // Entries sharing a key are counted once, because one package serves them all.
        if (!counted.insert(entry.key()).second) continue;
        total += static_cast<std::int64_t>(announced_package_size(entry).value_or(0));
    }
    progress_.set(download_progress::own, total, 0);
    // A client with something to fetch tells the peer its total at once, with 0 done.
    if (host_.is_client() && total != 0) report_to_peer(total, 0);
    // An entry whose announced size is 0 is still prepared: its state must
    // not stay "wanted" for ever.
    if (any_wanted && !busy_) next_step();
}

void plugin_manager::next_step() {
    busy_ = false;
    plugin_entry* candidate = nullptr;
    for (plugin_entry& entry : list_.entries()) {
        // An entry being checked or downloaded ends the search and marks the manager busy.
        if (entry.state == plugin_state::checking || entry.state == plugin_state::downloading) {
            busy_ = true;
            break;
        }
        if (entry.state != plugin_state::wanted) continue;
        // Another entry with the same key under way holds this one back, so one package is not
        // prepared twice at the same time.
        const bool other_under_way =
            std::any_of(list_.entries().begin(), list_.entries().end(), [&](const plugin_entry& e) {
                return &e != &entry && e.key() == entry.key() && is_under_way(e.state);
            });
        if (!other_under_way) {
            candidate = &entry;
            break;
        }
    }
    if (candidate != nullptr) {
        candidate->state = plugin_state::checking;
        busy_ = true;
        start_job(*candidate, std::nullopt);
    } else if (!busy_ && host_.is_client()) {
        report_to_peer(-1, -1);
    }
}

void plugin_manager::start_job(plugin_entry& entry, std::optional<download_record> record) {
    const std::uint32_t id = next_job_id_++;
    plugin_job_target target{entry.value("signature"), entry.key(), entry.name(),
                             entry.package_path};
    auto job = record ? std::make_unique<plugin_job>(id, std::move(target), std::move(*record),
                                                     window_, job_finished_message)
                      : std::make_unique<plugin_job>(id, std::move(target), window_,
                                                     job_finished_message);
    job->detach();
    // The job is owned here by its id until its finished message arrives or the manager is
    // destroyed.
    jobs_.emplace(id, std::move(job));
}

void plugin_manager::job_finished(std::uint32_t id) {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    // Taken out of the map before waiting, and its results are read only after synchronize has
    // returned.
    const std::unique_ptr<plugin_job> job = std::move(found->second);
    jobs_.erase(found);
    job->synchronize();

    bool load_due = false;
    // Found again by signature, because the list may have been cleared or rebuilt while the job
    // ran; a stale pointer would not survive that.
    plugin_entry* entry = list_.find_by_signature(job->target().signature);
    if (entry == nullptr) {
        host_.log("prepared plugin " + job->target().key + " is no longer listed");
    } else if (job->result().failure == prepare_failure::none) {
        host_.log("prepared plugin " + entry->key());
        entry->state = plugin_state::unpacked;
        entry->extracted = job->result().extracted;
        const auto path = job->result().description.find("path_package");
        if (path != job->result().description.end()) entry->package_path = path->second;
        load_due = true;
        // A downloaded package's bytes were counted as they arrived; a
        // package found on this computer counts when it is ready.
        if (job->job_kind() == plugin_job::kind::check) {
            progress_.advance(download_progress::own,
                              static_cast<std::int64_t>(announced_package_size(*entry).value_or(0)));
        }
    } else if (job->job_kind() == plugin_job::kind::check) {
        check_finished(*job, *entry);
    } else {
        download_failed(*job, *entry);
    }
    if (!error_message_.empty()) {
        // The box runs a loop of its own: take the text out first.
        const std::string text = std::move(error_message_);
        // A moved-from string is not guaranteed empty, so it is cleared explicitly; otherwise the
        // text could be shown again after the next job.
        error_message_.clear();
        host_.show_error(text);
    }
    // The next job is started before the load is queued and before the window may hide.
    next_step();
    if (load_due) host_.queue_plugin_load();
    hide_when_idle();
}

void plugin_manager::check_finished(const plugin_job& job, plugin_entry& entry) {
    // An entry whose state changed while its check ran is left as it is.
    if (entry.state != plugin_state::checking) {
        host_.log("ignoring plugin transfer " + job.target().key);
        return;
    }
    start_transfer(entry, index_of(entry));
}

void plugin_manager::start_transfer(plugin_entry& entry, std::size_t index) {
    const auto size = announced_package_size(entry);
    const std::string ticket = entry.value("download_ticket");
    // Without a parsable size or a ticket, the entry becomes unusable rather than being requested.
    if (!size || ticket.empty()) {
        host_.log("plugin " + entry.key() + " refused: the server announced " +
                  (ticket.empty() ? std::string("no download ticket")
                                  : "a size of \"" + entry.value("size") + "\" (at most " +
                                        std::to_string(max_package_size) + " bytes)"));
        entry.state = plugin_state::unusable;
        return;
    }
    show_for_downloads();
    host_.log("starting plugin transfer " + entry.key());
    entry.state = plugin_state::downloading;
    // Entry 5 gets download_event_message + 5. Indices from 0xFFF up all share the last number,
    // and the rescan in download_event makes that harmless.
    records_.open(ticket, window_, download_event_message +
                                          static_cast<std::uint32_t>(std::min<std::size_t>(index, max_entries - 1)));
    // If the host opens no channel, the record is taken back and the entry returns to listed, not
    // wanted, so next_step does not retry it at once.
    if (!host_.request_download(ticket, *size)) {
        records_.take(ticket);
        host_.log("plugin transfer " + entry.key() + " not started: no download channel");
        entry.state = plugin_state::listed;
    }
}

void plugin_manager::download_failed(const plugin_job& job, plugin_entry& entry) {
    entry.state = plugin_state::unusable;
    // A failed transfer is only logged. An extraction failure adds the job's errors to the text
    // shown to the user.
    if (job.status() == download_status::failed) {
        host_.log(entry.key() + "  DlError - ignoring");
        return;
    }
    host_.log("unable to extract plugin " + entry.key());
    error_message_ += "unable to extract plugin " + entry.key() + "\r\n" + job.errors();
}

void plugin_manager::download_event(std::size_t byte_count) {
    if (byte_count > 0) {
        progress_.advance(download_progress::own, static_cast<std::int64_t>(byte_count));
        progress_bar* own = progress_.bar(download_progress::own);
        if (own != nullptr && host_.is_client() && busy_ &&
            own->done - own->last_reported > peer_report_step) {
            report_to_peer(own->total, own->done);
            own->last_reported = own->done;
        }
    }
    bool changed = false;
    for (plugin_entry& entry : list_.entries()) {
        if (entry.state != plugin_state::downloading) continue;
        const std::string ticket = entry.value("download_ticket");
        const auto status = records_.status(ticket);
        // A ticket with no record ends the download as unusable. An empty status means still
        // running, and any other status starts a download job with the taken record.
        if (!status) {
            entry.state = plugin_state::unusable;
            changed = true;
        } else if (!status->empty()) {
            entry.state = plugin_state::downloaded;
            // The record is taken out before the job starts, so later events do not find it again.
            start_job(entry, records_.take(ticket));
            host_.cancel_download(ticket);
            changed = true;
        }
    }
    if (changed) next_step();
}

void plugin_manager::cancel_downloads() {
    shown_ = false;
    for (plugin_entry& entry : list_.entries()) {
        if (entry.state != plugin_state::downloading) continue;
        const std::string ticket = entry.value("download_ticket");
        records_.take(ticket);
        host_.cancel_download(ticket);
        entry.state = plugin_state::listed;
    }
    // busy_ is cleared only when no job still runs; a running job's finished message calls
    // next_step again.
    if (jobs_.empty()) busy_ = false;
    notify_changed();
}

void plugin_manager::show_peer_progress(std::int32_t total, std::int32_t done) {
    progress_.set(download_progress::peer, total, done);
    // The window shows while a peer bar exists and otherwise hides only when idle.
    if (progress_.bar(download_progress::peer) != nullptr) {
        shown_ = true;
    } else {
        hide_when_idle();
    }
    notify_changed();
}

void plugin_manager::reset_progress() {
    progress_.clear();
    hide_when_idle();
    notify_changed();
}

void plugin_manager::show_for_downloads() {
    caption_ = downloading_caption;
    shown_ = true;
}

void plugin_manager::hide_when_idle() {
    // At most one bar, no jobs and not busy: nothing is left worth showing.
    if (progress_.size() <= 1 && jobs_.empty() && !busy_) shown_ = false;
}

void plugin_manager::report_to_peer(std::int64_t total, std::int64_t done) {
    // "Nothing more to download" is said once, not at every idle step.
    const bool finished = total == -1;
    if (finished && reported_finished_) return;
    // Any other report re-arms the finished report. For example, -1 is sent, a second -1 is
    // skipped, progress is sent, then -1 is sent again.
    reported_finished_ = finished;
    mirn::packet payload;
    // Done is pushed before total, each clamped to 32 bits, after progress_prefix.
    mirn::push(payload, clamped(done));
    mirn::push(payload, clamped(total));
    host_.send_to_peer(progress_prefix + payload);
}

void plugin_manager::notify_changed() {
    // The log line is written only when visibility changes, but the view is told of every change.
    if (shown_ != last_shown_) {
        last_shown_ = shown_;
        host_.log(std::string("plugin manager window ") + (shown_ ? "shown" : "hidden") + ": " +
                  std::to_string(progress_.size()) + " progress bars, " + std::to_string(jobs_.size()) +
                  " jobs, " + (busy_ ? "busy" : "idle"));
    }
    if (changed_) changed_();
}

std::size_t plugin_manager::index_of(const plugin_entry& entry) const {
    // Pointer arithmetic: entry must be an element of list_.entries(), and the index is its
    // position in that vector.
    return static_cast<std::size_t>(&entry - list_.entries().data());
}

}  // namespace qor
