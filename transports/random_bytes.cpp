/*
 * Fills a string with count bytes from the kernel's getrandom, asking again until all of them have
 * come.
 */
#include "transports/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/location_error.h"

namespace mirn {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        const ssize_t got = getrandom(bytes.data() + have, count - have, 0);
        if (got < 0 && errno == EINTR) continue;
        // A zero return also counts as a failure, so the loop cannot spin without making progress.
        if (got <= 0) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::random_bytes",
                                        std::string("getrandom failed: ") + std::strerror(errno));
        }
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace mirn
