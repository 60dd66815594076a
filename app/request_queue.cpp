#include "app/request_queue.h"

#include <utility>

#include "platform/wsl/wsl.h"

namespace qor {

void request_queue::post(std::string request) {
    wsl::hwnd window = 0;
    {
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
        window = window_;
    }
    if (window != 0) wsl::post_message(window, request_message, 0, 0);
}

std::optional<std::string> request_queue::take() {
    std::lock_guard guard(lock_);
    if (requests_.empty()) return std::nullopt;
    std::string request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

void request_queue::set_window(wsl::hwnd window) {
    std::size_t waiting = 0;
    {
        std::lock_guard guard(lock_);
        window_ = window;
        waiting = window == 0 ? 0 : requests_.size();
    }
    for (std::size_t i = 0; i < waiting; ++i) wsl::post_message(window, request_message, 0, 0);
}

}  // namespace qor
