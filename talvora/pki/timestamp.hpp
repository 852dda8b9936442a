#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The time of a timestamp and the texts by which a reply's status is shown.
namespace talvora::pki {

// A calendar time in UTC with milliseconds, and whether it holds one at all. A parsed time
// leaves the day of the week 0.
struct timestamp_time {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day_of_week = 0; // 0 Sunday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
    bool valid = false;

    friend bool operator==(timestamp_time const&, timestamp_time const&) = default;
};

// The calendar time of a point in time. "Error converting time" when it has none.
timestamp_time make_timestamp_time(std::chrono::system_clock::time_point when);

// The time of a GeneralizedTime text: fourteen digits (year to second), an optional
// separator and fraction, and a final Z, found anywhere in the text. The fraction gives the
// milliseconds (its first three digits, padded with zeros). Anything else gives an invalid
// time; offsets other than Z are not recognised.
timestamp_time parse_generalized_time(std::wstring_view text);

// "date time" in the user's locale (LC_TIME): the date in the given strftime format or the
// locale's long form (weekday, day, month name, year), one space, the time in the given
// format or the locale's. The UTC variant shows the time as it is, the local one in the
// machine's time zone. "Error formatting timestamp date" / "... time" (code 122 when a part
// does not fit in 63 characters), "Error converting time" for an invalid time.
std::wstring format_date_time_utc(timestamp_time const& time,
                                  std::optional<std::wstring> const& date_format = {},
                                  std::optional<std::wstring> const& time_format = {});
std::wstring format_date_time_local(timestamp_time const& time,
                                    std::optional<std::wstring> const& date_format = {},
                                    std::optional<std::wstring> const& time_format = {});

// The text of a PKIStatus: "Timestamp granted", ..., "Unknown" for values outside 0-5.
std::wstring status_text(int status);

// The text of a PKIFailureInfo, by its lowest set named bit: "Bad algorithm", ...,
// "Unknown error" for other bits or none.
std::wstring failure_text(std::uint32_t named_bits);

} // namespace talvora::pki
