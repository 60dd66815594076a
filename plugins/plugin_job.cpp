/*
 * Runs one preparation on its own thread. With a download record, the received bytes go through
 * prepare_package with saving; without one, the local package check runs. The results are stored
 * in the job before the finished message is posted to the manager's window, so the GUI thread
 * reads them only after that message arrives.
 */
#include "plugins/plugin_job.h"

#include "core/log.h"
#include "platform/wsl/post.h"

namespace qor {

plugin_job::plugin_job(std::uint32_t id, plugin_job_target target, wsl::hwnd window,
                       std::uint32_t finished_message)
    : thread(false, "plugin_job", static_cast<int>(id)),
      id_(id),
      target_(std::move(target)),
      window_(window),
      finished_message_(finished_message) {}

plugin_job::plugin_job(std::uint32_t id, plugin_job_target target, download_record record,
                       wsl::hwnd window, std::uint32_t finished_message)
    : thread(false, "plugin_job", static_cast<int>(id)),
      id_(id),
      target_(std::move(target)),
      record_(std::move(record)),
      window_(window),
      finished_message_(finished_message) {}

// Waits for the thread, so run never outlives the members it writes.
plugin_job::~plugin_job() { synchronize(); }

void plugin_job::run() {
    if (record_) {
        prepare_download();
    } else {
        result_ = check_local_package(target_.name, target_.key, target_.signature,
                                      target_.package_path);
    }
    // The id travels in lparam, where the manager's job_finished message handler reads it back.
    wsl::post_message(window_, finished_message_, 0, static_cast<wsl::lparam>(id_));
}

void plugin_job::prepare_download() {
    status_ = record_->status;
    if (status_ == download_status::done) {
        // Only a completed download is prepared. Otherwise the download's error text becomes the
        // errors, and the result keeps its default not_unpacked.
        result_ = prepare_package(record_->bytes, target_.signature, target_.key, true, errors_);
    } else {
        errors_ = record_->error;
    }
    // The package is in the plugin folder now (or refused): its bytes need
    // not wait in memory until the manager reads the result.
    record_->bytes = std::string();
    if (!errors_.empty()) {
        mirn::log({"plugins"}, "checker error for plugin " + target_.name + " error :" + errors_);
    }
}

}  // namespace qor
