/*
 * Keeps prompts that wait for the GUI thread in a numbered map and names each with a request
 * packet. The GUI thread later hands that packet back to take, which finds the prompt and removes
 * it. answer_prompt wakes the network thread blocked on the prompt's semaphore.
 */
#include "app/credential_prompt.h"

#include "core/packet.h"

namespace qor {

std::string credential_prompts::add(const std::shared_ptr<credential_prompt>& prompt,
                                    const std::string& command) {
    int number = 0;
    {
        std::lock_guard guard(lock_);
        number = next_number_++;
        waiting_[number] = prompt;
    }
    // The number is pushed first and the command last; take pops them in the reverse order.
    // Numbers only grow, so an old request never names a newer prompt.
    mirn::packet request;
    mirn::push(request, number);
    mirn::push(request, command);
    return request;
}

std::optional<std::pair<std::string, std::shared_ptr<credential_prompt>>>
credential_prompts::take(const std::string& request) {
    mirn::packet packet = request;
    std::string command;
    int number = 0;
    try {
        command = mirn::pop<std::string>(packet);
        number = mirn::pop<int>(packet);
    } catch (const mirn::exception&) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    const auto found = waiting_.find(number);
    // Leftover bytes, or a number already taken or cancelled, make the request name nothing, so a
    // request handed in twice yields its prompt only once.
    if (!packet.empty() || found == waiting_.end()) return std::nullopt;
    auto prompt = found->second;
    waiting_.erase(found);
    return std::make_pair(command, prompt);
}

void credential_prompts::cancel_all() {
    std::map<int, std::shared_ptr<credential_prompt>> waiting;
    {
        std::lock_guard guard(lock_);
        // Swapping under the lock and answering afterwards keeps every semaphore post outside the
        // lock.
        waiting.swap(waiting_);
    }
    for (auto& [number, prompt] : waiting) answer_prompt(*prompt, 2);
}

void answer_prompt(credential_prompt& prompt, int result) {
    // The result is stored before the post, so the woken thread reads the answer that was meant
    // for it.
    prompt.result = result;
    prompt.answered.post();
}

}  // namespace qor
