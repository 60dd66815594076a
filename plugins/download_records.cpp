/*
 * Records live in a map keyed by ticket, behind one mutex. Every downloader report goes through
 * update. It changes a still-running record under the lock, copies its window and message, and
 * posts only after releasing the lock. Once a record's status is not empty, later reports for it
 * are dropped. take removes the record, so reports after it find nothing.
 */
#include "plugins/download_records.h"

#include "platform/wsl/post.h"

namespace qor {

void download_records::open(const std::string& ticket, wsl::hwnd window, std::uint32_t message) {
    std::lock_guard guard(lock_);
    download_record& record = records_[ticket];
    // Resetting the whole record clears the bytes, error and finished status left by an earlier
    // download with the same ticket.
    record = download_record{};
    record.window = window;
    record.message = message;
}

std::optional<std::string> download_records::status(const std::string& ticket) const {
    std::lock_guard guard(lock_);
    const auto found = records_.find(ticket);
    if (found == records_.end()) return std::nullopt;
    return found->second.status;
}

std::optional<download_record> download_records::take(const std::string& ticket) {
    std::lock_guard guard(lock_);
    const auto found = records_.find(ticket);
    if (found == records_.end()) return std::nullopt;
    // The record is moved out before erase, because erase destroys the element the iterator points
    // to.
    download_record record = std::move(found->second);
    records_.erase(found);
    return record;
}

void download_records::clear() {
    std::lock_guard guard(lock_);
    records_.clear();
}

template <class Change>
void download_records::update(const std::string& ticket, std::size_t byte_count, Change change) {
    wsl::hwnd window = 0;
    std::uint32_t message = 0;
    {
        std::lock_guard guard(lock_);
        const auto found = records_.find(ticket);
        // A missing record was taken or never opened, and a record with a status has ended. In
        // both cases nothing is changed and nothing is posted.
        if (found == records_.end() || !found->second.status.empty()) return;
        change(found->second);
        window = found->second.window;
        message = found->second.message;
    }
    // For data, wParam is bytes.size(). The error, cancelled and complete reports post 0.
    wsl::post_message(window, message, static_cast<wsl::wparam>(byte_count), 0);
}

void download_records::data(const std::string& ticket, const std::string& bytes) {
    update(ticket, bytes.size(), [&](download_record& record) { record.bytes += bytes; });
}

void download_records::error(const std::string& ticket, const std::string& text) {
    update(ticket, 0, [&](download_record& record) {
        record.error = text;
        record.status = download_status::failed;
    });
}

void download_records::cancelled(const std::string& ticket) {
    update(ticket, 0, [](download_record& record) { record.status = download_status::cancelled; });
}

void download_records::complete(const std::string& ticket) {
    update(ticket, 0, [](download_record& record) { record.status = download_status::done; });
}

}  // namespace qor
