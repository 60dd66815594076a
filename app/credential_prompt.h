#pragma once
// Asking the user for a user name and password from a network thread: the
// thread queues a prompt and a request for the GUI thread, which answers it;
// the thread waits for the answer. The GUI thread never waits for the thread.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/semaphore.h"

namespace qor {

struct credential_prompt {
    std::string remember_kind;  // "LastConfProxy", "LastHTTPProxy"
    std::string endpoint;
    std::string description_key;
    std::string title_key;
    // In: the current values; out: what the user entered.
    std::string user;
    std::string password;
    int result = 0;  // 1 (OK) or another button
    bool retry = false;  // the credentials it holds were refused
    mirn::semaphore answered{1, 0};
};

// The prompts waiting for the GUI thread, by number.
class credential_prompts {
public:
    // Queues `prompt`; returns the request text that names it for the GUI
    // thread (the command string "get_conf_proxy_code" with the number).
    std::string add(const std::shared_ptr<credential_prompt>& prompt, const std::string& command);
    // GUI thread: the prompt that `request` names, taken off the queue, and
    // its command; none when the request names no waiting prompt.
    std::optional<std::pair<std::string, std::shared_ptr<credential_prompt>>> take(
        const std::string& request);
    // Answers every waiting prompt with Cancel (the session is going away).
    void cancel_all();

private:
    std::mutex lock_;  // guards both fields
    std::map<int, std::shared_ptr<credential_prompt>> waiting_;
    int next_number_ = 1;
};

// Answers `prompt` with `result` and wakes its thread.
void answer_prompt(credential_prompt& prompt, int result);

}  // namespace qor
