/*
 * Formats a point in time as a PDF date string in local time, with the UTC offset taken from the
 * broken-down local time.
 */
#include "talvora/pdf/signing/pdf_date.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace talvora::pdf::signing {

std::string pdf_date(std::chrono::system_clock::time_point when) {
    std::time_t const seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string date = text;
    // tm_gmtoff holds seconds east of UTC. For example, 3600 gives 60 minutes and the suffix
    // "+01'00'", while -19800 gives -330 minutes, magnitude 330, and "-05'30'".
    long const offset_minutes = local.tm_gmtoff / 60;
    if (offset_minutes == 0) {
        return date + "Z";
    }
    long const magnitude = std::labs(offset_minutes);
    std::snprintf(text, sizeof text, "%c%02ld'%02ld'", offset_minutes > 0 ? '+' : '-',
                  magnitude / 60, magnitude % 60);
    return date + text;
}

} // namespace talvora::pdf::signing
