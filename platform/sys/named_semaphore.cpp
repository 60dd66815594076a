/*
 * Wraps a POSIX named semaphore handle. create and open go through open_semaphore, which turns
 * SEM_FAILED into call_error. A moved-from object holds null, so close, run by the destructor and
 * by move assignment, releases each handle once.
 */
#include "platform/sys/named_semaphore.h"

#include <fcntl.h>

#include <utility>

#include "platform/sys/call_error.h"

namespace sys {
namespace {

sem_t* open_semaphore(const std::string& name, int flags) {
    // The mode and initial count are passed only with O_CREAT, since sem_open reads them only
    // then.
    sem_t* handle = flags & O_CREAT ? sem_open(name.c_str(), flags, 0600, 0u)
                                    : sem_open(name.c_str(), flags);
    if (handle == SEM_FAILED) throw call_error("sem_open", errno);
    return handle;
}

}  // namespace

named_semaphore named_semaphore::create(const std::string& name) {
    // Removing an old name first lets O_EXCL succeed; if the name reappears between the two calls,
    // sem_open fails and throws.
    unlink(name);
    return named_semaphore(open_semaphore(name, O_CREAT | O_EXCL));
}

named_semaphore named_semaphore::open(const std::string& name) {
    return named_semaphore(open_semaphore(name, 0));
}

bool named_semaphore::unlink(const std::string& name) {
    if (sem_unlink(name.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw call_error("sem_unlink", errno);
}

named_semaphore::named_semaphore(named_semaphore&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

named_semaphore& named_semaphore::operator=(named_semaphore&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

named_semaphore::~named_semaphore() { close(); }

void named_semaphore::close() noexcept {
    if (handle_) sem_close(handle_);
    handle_ = nullptr;
}

void named_semaphore::wait() {
    while (sem_wait(handle_) != 0) {
        if (errno != EINTR) throw call_error("sem_wait", errno);
    }
}

bool named_semaphore::try_wait() {
    while (sem_trywait(handle_) != 0) {
        // EAGAIN means the count is zero; EINTR retries.
        if (errno == EAGAIN) return false;
        if (errno != EINTR) throw call_error("sem_trywait", errno);
    }
    return true;
}

void named_semaphore::post() {
    if (sem_post(handle_) != 0) throw call_error("sem_post", errno);
}

}  // namespace sys
