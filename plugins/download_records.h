#pragma once
// The plugin downloads under way, one record per download ticket: the
// bytes received so far, and how the download ended. The downloader's sink
// fills them on the network thread and tells the plugin manager's window
// with a posted message; the manager opens, takes and removes them on the
// GUI thread. Every member may be called from any thread; the records are
// guarded by their own lock, which is never held while posting.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wsl/types.h"

namespace qor {

// How a download ended.
namespace download_status {
inline constexpr const char* running = "";
inline constexpr const char* done = "Done";
inline constexpr const char* failed = "DlError";
inline constexpr const char* cancelled = "Cancelled";
}  // namespace download_status

struct download_record {
    wsl::hwnd window = 0;        // told of every event
    std::uint32_t message = 0;   // with this message, wParam the byte count
    std::string bytes;
    std::string error;
    std::string status = download_status::running;
};

class download_records {
public:
    // Creates the record of `ticket`, or starts the existing one afresh.
    void open(const std::string& ticket, wsl::hwnd window, std::uint32_t message);
    // The status of the record of `ticket`, nothing when there is none.
    std::optional<std::string> status(const std::string& ticket) const;
    // Takes the record of `ticket` out; nothing when there is none.
    std::optional<download_record> take(const std::string& ticket);
    void clear();

    // The downloader's reports. Events for a ticket without a record are
    // dropped: its download was cancelled or taken already.
    void data(const std::string& ticket, const std::string& bytes);
    void error(const std::string& ticket, const std::string& text);
    void cancelled(const std::string& ticket);
    void complete(const std::string& ticket);

private:
    // Applies `change` to the running record of `ticket` and posts its
    // message with `byte_count`.
    template <class Change>
    void update(const std::string& ticket, std::size_t byte_count, Change change);

    mutable std::mutex lock_;
    std::map<std::string, download_record> records_;  // guarded by lock_
};

}  // namespace qor
