#include "platform/sys/process_priority.h"

#include <sys/resource.h>

namespace sys {

// With PRIO_PROCESS, a who argument of 0 addresses the calling process.
bool set_process_priority(bool high) {
    return setpriority(PRIO_PROCESS, 0, high ? high_process_nice : normal_process_nice) == 0;
}

}  // namespace sys
