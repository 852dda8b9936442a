/*
 * Prepares a process to hold secrets by clearing its dumpable flag and zeroing its soft core
 * limit, and for key material also wipes memory that OpenSSL frees.
 */
#include "talvora/utils/secret_protection.hpp"

#include "talvora/detail/openssl_memory.hpp"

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

void protect_key_material() noexcept {
    disable_core_dumps();
    detail::start_wiping_openssl_memory();
}

} // namespace talvora::utils
