#pragma once
// Drives a running dialog from inside its modal loop: each step runs when
// a thread message reaches the host's pre-translation and queues the next
// step behind the input it produced, so steps see the effect of the ones
// before.

#include <functional>
#include <vector>

#include "platform/wsl/wsl.h"

namespace dialog_test {

inline constexpr std::uint32_t step_message = wsl::WM_APP + 77;

class script {
public:
    using step = std::function<void(wsl::hwnd dialog)>;
    explicit script(std::vector<step> steps) : steps_(std::move(steps)) {}
    // Queues the first step; call before running the dialog.
    void start() const { wsl::post_thread_message(wsl::current_thread_id(), step_message, 0, 0); }
    bool take(const wsl::msg& message, wsl::hwnd dialog) {
        if (message.window != 0 || message.message != step_message) return false;
        if (next_ < steps_.size()) steps_[next_++](dialog);
        if (next_ < steps_.size()) start();
        return true;
    }
    bool finished() const { return next_ == steps_.size(); }

private:
    std::vector<step> steps_;
    std::size_t next_ = 0;
};

// A host of type Host whose loop runs the script.
template <class Host>
class scripted : public Host {
public:
    template <class... Args>
    explicit scripted(script& s, Args&&... args) : Host(std::forward<Args>(args)...), script_(s) {}

protected:
    bool pre_translate(const wsl::msg& message) override {
        return script_.take(message, this->window()) || Host::pre_translate(message);
    }

private:
    script& script_;
};

inline void press(std::uint32_t vk) {
    wsl::input_key(vk, true);
    wsl::input_key(vk, false);
}

inline void press_with_shift(std::uint32_t vk) {
    wsl::input_key(wsl::VK_SHIFT, true);
    press(vk);
    wsl::input_key(wsl::VK_SHIFT, false);
}

}  // namespace dialog_test
