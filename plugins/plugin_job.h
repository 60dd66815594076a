#pragma once
// A thread that prepares one plugin for the plugin manager: a check job
// looks for a package already on this computer, a download job checks and
// unpacks the package the server sent. When it is done it posts
// `finished_message` with its id to the manager's window; the manager then
// reads the result and deletes the job (which waits for the thread).

#include <cstdint>
#include <optional>
#include <string>

#include "core/thread.h"
#include "plugins/download_records.h"
#include "plugins/package_preparer.h"
#include "platform/wsl/types.h"

namespace qor {

// What a job needs to know of its plugin list entry.
struct plugin_job_target {
    std::string signature;
    std::string key;
    std::string name;
    std::string package_path;
};

class plugin_job : public mirn::thread {
public:
    enum class kind { check, download };

    // A check job.
    plugin_job(std::uint32_t id, plugin_job_target target, wsl::hwnd window,
               std::uint32_t finished_message);
    // A download job for the finished download `record`.
    plugin_job(std::uint32_t id, plugin_job_target target, download_record record,
               wsl::hwnd window, std::uint32_t finished_message);
    ~plugin_job() override;

    std::uint32_t id() const { return id_; }
    kind job_kind() const { return record_ ? kind::download : kind::check; }
    const plugin_job_target& target() const { return target_; }

    // Read after the finished message arrived (the thread has written them).
    const prepared_plugin& result() const { return result_; }
    // A download job's status ("Done", "DlError", "Cancelled").
    const std::string& status() const { return status_; }
    const std::string& errors() const { return errors_; }

protected:
    void run() override;

private:
    void prepare_download();

    const std::uint32_t id_;
    const plugin_job_target target_;
    std::optional<download_record> record_;
    const wsl::hwnd window_;
    const std::uint32_t finished_message_;

    // Written by the job's thread before it posts; read by the GUI thread
    // after the post arrived.
    prepared_plugin result_;
    std::string status_;
    std::string errors_;
};

}  // namespace qor
