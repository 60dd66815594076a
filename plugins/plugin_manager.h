#pragma once
// plugin_manager: brings the plugins the session wants to an unpacked
// package, one plugin at a time. It first checks for a package on this
// computer, and otherwise downloads the package with the entry's ticket,
// checks and unpacks it on a job thread and then asks the main window to
// load what became ready. On the client it reports its progress to the
// other side, and it keeps the other side's progress.
//
// The manager owns a hidden window of its own: jobs and the downloader's
// sink (network thread) only post to it, and every change of entries,
// records and progress happens on the GUI thread in its window procedure.
// Its view (list and progress bars) comes with the window.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/wsl/types.h"
#include "plugins/download_progress.h"
#include "plugins/download_records.h"
#include "plugins/plugin_job.h"
#include "plugins/plugin_list.h"

namespace qor {

// What the manager needs of the session and the main window. GUI thread.
class plugin_manager_host {
public:
    virtual ~plugin_manager_host() = default;
    virtual void log(const std::string& line) = 0;
    virtual bool is_client() const = 0;
    // Sends `request` to the other side on the control channel.
    virtual void send_to_peer(const std::string& request) = 0;
    // Asks the server for `ticket`, expecting `size` bytes; false when the
    // session has no download channel.
    virtual bool request_download(const std::string& ticket, std::uint64_t size) = 0;
    virtual void cancel_download(const std::string& ticket) = 0;
    // Queues "module_plugin_load" to the main window.
    virtual void queue_plugin_load() = 0;
    // Shows `text` in a message box captioned "Error".
    virtual void show_error(const std::string& text) = 0;
};

class plugin_manager {
public:
    static constexpr std::uint32_t refresh_bar_message = 0x401;
    static constexpr std::uint32_t start_downloads_message = 0x402;
    static constexpr std::uint32_t job_finished_message = 0x463;
    static constexpr std::uint32_t download_event_message = 0x464;  // + the entry's index
    // The largest package the manager downloads.
    static constexpr std::uint64_t max_package_size = 256u << 20;
    // The client tells the other side its progress after this many more bytes.
    static constexpr std::int64_t peer_report_step = 30000;
    static constexpr const char* downloading_caption = "Downloading plugins ...";
    static constexpr const char* progress_prefix = "module_plugin_download ";

    // Creates the hidden window on the calling thread (the GUI thread).
    // `records`: where the downloader's sink reports (it may outlive the
    // manager).
    plugin_manager(plugin_list& list, download_records& records, plugin_manager_host& host);
    // Waits for the jobs that still run and destroys the window.
    ~plugin_manager();
    plugin_manager(const plugin_manager&) = delete;
    plugin_manager& operator=(const plugin_manager&) = delete;

    wsl::hwnd window() const { return window_; }
    const plugin_list& list() const { return list_; }

    // Called on the GUI thread after anything the window shows may have
    // changed (entries, progress, caption, shown); the window's view sets it.
    void set_change_listener(std::function<void()> listener) { changed_ = std::move(listener); }

    // Rebuilds the list rows from the plugin list (the view comes later).
    void refresh();
    // Posts the start-downloads message.
    void post_start_downloads();
    // OK: every listed entry to be downloaded automatically becomes wanted,
    // downloads start and the main window is asked to load.
    void start_wanted_downloads();
    // Cancel: running downloads stop and their entries go back to listed.
    void cancel_downloads();
    // A "module_plugin_download" report of the other side.
    void show_peer_progress(std::int32_t total, std::int32_t done);
    // The session ended: the bars go, and the window hides when nothing runs.
    void reset_progress();

    bool busy() const { return busy_; }
    std::size_t running_jobs() const { return jobs_.size(); }
    bool shown() const { return shown_; }
    const std::string& caption() const { return caption_; }
    const download_progress& progress() const { return progress_; }

private:
    // Handles the message, then tells the listener when it was one of ours.
    wsl::lresult window_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                             wsl::lparam l);
    wsl::lresult handle_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                wsl::lparam l);
    void start_downloads();
    // Checks or downloads the next wanted plugin, when none is under way.
    void next_step();
    void job_finished(std::uint32_t id);
    void check_finished(const plugin_job& job, plugin_entry& entry);
    void download_failed(const plugin_job& job, plugin_entry& entry);
    void start_transfer(plugin_entry& entry, std::size_t index);
    void download_event(std::size_t byte_count);
    void start_job(plugin_entry& entry, std::optional<download_record> record);
    void show_for_downloads();
    void hide_when_idle();
    void report_to_peer(std::int64_t total, std::int64_t done);
    std::size_t index_of(const plugin_entry& entry) const;
    // Tells the listener, and logs when the window shows or hides.
    void notify_changed();

    plugin_list& list_;
    download_records& records_;
    plugin_manager_host& host_;
    std::string class_name_;
    wsl::hwnd window_ = 0;
    // GUI thread only from here on.
    std::map<std::uint32_t, std::unique_ptr<plugin_job>> jobs_;
    std::uint32_t next_job_id_ = 1;
    download_progress progress_;
    bool busy_ = false;
    bool shown_ = false;
    bool reported_finished_ = false;  // the last report to the other side was (-1, -1)
    std::string caption_;
    std::string error_message_;
    std::function<void()> changed_;
    bool last_shown_ = false;  // as last told
};

// The size a description announces, nothing when it is not a decimal number
// of at most max_package_size.
std::optional<std::uint64_t> announced_package_size(const plugin_entry& entry);

}  // namespace qor
