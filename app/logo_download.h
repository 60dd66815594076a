#pragma once
// A logo named by a web address: fetched on a thread of its own through the
// system HTTP stack (with the proxy that discovery names for its host),
// written to the current folder under the address's last path component,
// and then taken by the GUI thread, which loads it like a logo file.
//
// The name comes from the network: only a plain file name is used (the text
// after the last "/" and "\"), never ".", ".." or an empty name, so the file
// cannot land outside the current folder.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/thread.h"

namespace qor {

class logo_download : public mirn::thread {
public:
    static constexpr std::size_t max_bytes = 16u << 20;
    static constexpr std::chrono::seconds time_limit{5};

    // `log` is called on the download thread.
    logo_download(std::string url, std::function<void(const std::string&)> log);
    ~logo_download() override;

    // GUI thread: the file written, once, when the download has finished.
    std::optional<std::string> take_file();

protected:
    void run() override;

private:
    const std::string url_;
    const std::function<void(const std::string&)> log_;
    std::mutex lock_;                   // guards file_
    std::optional<std::string> file_;  // set by the thread, taken by the GUI thread
};

// The file name a downloaded logo is written under: the last path component
// of `url`, or nothing when that is no plain file name.
std::optional<std::string> logo_file_name(const std::string& url);

}  // namespace qor
