#pragma once

#include <chrono>
#include <string>

namespace talvora::pdf::signing {

// A PDF date of `when` in local time: "D:YYYYMMDDHHmmSS" followed by "Z" when local time is
// UTC, else "+HH'mm'" or "-HH'mm'" for its offset from UTC at that moment.
std::string pdf_date(std::chrono::system_clock::time_point when);

} // namespace talvora::pdf::signing
