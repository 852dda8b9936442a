/*
 * Stops the process from producing core dumps by clearing its dumpable flag and setting its soft
 * core size limit to zero.
 */
#include "talvora/utils/core_dumps.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace talvora::utils {

void disable_core_dumps() noexcept {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != 0) {
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
}

} // namespace talvora::utils
