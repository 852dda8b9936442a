/*
 * Makes the C library read its time zone from a given file, setting TZ to ":path" and calling
 * tzset, unless TZ is already set or the file is not regular.
 */
#include "talvora/utils/time_zone.hpp"

#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

namespace talvora::utils {

void read_time_zone_once(std::filesystem::path const& zone_file) {
    std::error_code ignored;
    if (std::getenv("TZ") != nullptr || !std::filesystem::is_regular_file(zone_file, ignored)) {
        return;
    }
    std::string const value = ":" + zone_file.string();
    // An overwrite flag of 0 never replaces a TZ that is already set.
    if (::setenv("TZ", value.c_str(), 0) == 0) {
        ::tzset();
    }
}

} // namespace talvora::utils
