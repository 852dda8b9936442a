#include "talvora/pki/timestamp.hpp"

#include "talvora/detail/posix_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/translate.hpp"
#include "talvora/utils/utf.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <regex>

namespace talvora::pki {
namespace {

constexpr catalogue_message error_formatting_date{155, L"Error formatting timestamp date"};
constexpr catalogue_message error_formatting_time{156, L"Error formatting timestamp time"};
constexpr catalogue_message error_converting_time{157, L"Error converting time"};

// The size of the buffers a date or a time is formatted into: 63 characters and a zero.
constexpr std::size_t format_buffer = 64;

// The user's locale as the environment names it, falling back to C.
detail::locale_ptr user_locale() {
    locale_t locale = newlocale(LC_ALL_MASK, "", nullptr);
    if (locale == nullptr) {
        locale = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    if (locale == nullptr) {
        throw winapi_error{translate(error_formatting_date), error_code::not_enough_memory};
    }
    return detail::locale_ptr{locale};
}

// The locale's long date: weekday, day, month name and year, day or month first as its
// short date puts them.
std::wstring long_date_format(locale_t locale) {
    std::string_view const short_form = nl_langinfo_l(D_FMT, locale);
    auto const day = short_form.find("%d");
    auto const month = short_form.find("%m");
    bool const month_first =
        month != std::string_view::npos && (day == std::string_view::npos || month < day);
    return month_first ? L"%A, %B %-d, %Y" : L"%A, %-d %B %Y";
}

std::wstring time_format_of(locale_t locale) {
    std::string_view const form = nl_langinfo_l(T_FMT, locale);
    return form.empty() ? L"%H:%M:%S" : utils::utf8_to_wide_lenient(form);
}

std::wstring format_part(std::tm const& fields, std::wstring const& format, locale_t locale,
                         catalogue_message const& failure) {
    std::array<wchar_t, format_buffer> buffer{};
    std::size_t const length =
        wcsftime_l(buffer.data(), buffer.size(), format.c_str(), &fields, locale);
    if (length == 0 && !format.empty()) {
        throw winapi_error{translate(failure), error_code::insufficient_buffer};
    }
    return std::wstring{buffer.data(), length};
}

std::time_t seconds_of(timestamp_time const& time) {
    if (!time.valid) {
        throw winapi_error{translate(error_converting_time), error_code::invalid_parameter};
    }
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    return timegm(&fields);
}

std::wstring format(std::tm const& fields, std::optional<std::wstring> const& date_format,
                    std::optional<std::wstring> const& time_format) {
    auto const locale = user_locale();
    auto const date = format_part(fields, date_format.value_or(long_date_format(locale.get())),
                                  locale.get(), error_formatting_date);
    auto const clock = format_part(fields, time_format.value_or(time_format_of(locale.get())),
                                   locale.get(), error_formatting_time);
    return date + L" " + clock;
}

std::optional<std::uint16_t> number(std::wstring const& digits) {
    unsigned int value = 0;
    std::string const narrow(digits.begin(), digits.end());
    auto const [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc{} || end != narrow.data() + narrow.size() || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t milliseconds_of(std::wstring fraction) {
    fraction.resize(3, L'0');
    return number(fraction).value_or(0);
}

} // namespace

timestamp_time make_timestamp_time(std::chrono::system_clock::time_point when) {
    auto const seconds = std::chrono::floor<std::chrono::seconds>(when);
    std::time_t const t = std::chrono::system_clock::to_time_t(seconds);
    std::tm fields{};
    if (gmtime_r(&t, &fields) == nullptr || fields.tm_year + 1900 < 1601 ||
        fields.tm_year + 1900 > 30827) {
        throw winapi_error{translate(error_converting_time), error_code::invalid_parameter};
    }
    auto const millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds);
    return {static_cast<std::uint16_t>(fields.tm_year + 1900),
            static_cast<std::uint16_t>(fields.tm_mon + 1),
            static_cast<std::uint16_t>(fields.tm_wday),
            static_cast<std::uint16_t>(fields.tm_mday),
            static_cast<std::uint16_t>(fields.tm_hour),
            static_cast<std::uint16_t>(fields.tm_min),
            static_cast<std::uint16_t>(fields.tm_sec),
            static_cast<std::uint16_t>(millis.count()),
            true};
}

timestamp_time parse_generalized_time(std::wstring_view text) {
    static std::wregex const pattern{
        L"([[:digit:]]{4})([[:digit:]]{2})([[:digit:]]{2})([[:digit:]]{2})([[:digit:]]{2})"
        L"([[:digit:]]{2}).?([[:digit:]]*)Z"};
    std::wstring const subject{text};
    std::wsmatch match;
    if (!std::regex_search(subject, match, pattern) || match.size() < 8) {
        return {};
    }
    std::array<std::uint16_t, 6> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto const value = number(match[i + 1].str());
        if (!value) {
            return {};
        }
        fields[i] = *value;
    }
    return {fields[0], fields[1], 0,         fields[2],
            fields[3], fields[4], fields[5], milliseconds_of(match[7].str()),
            true};
}

std::wstring format_date_time_utc(timestamp_time const& time,
                                  std::optional<std::wstring> const& date_format,
                                  std::optional<std::wstring> const& time_format) {
    std::time_t const t = seconds_of(time);
    std::tm fields{};
    if (gmtime_r(&t, &fields) == nullptr) {
        throw winapi_error{translate(error_converting_time), error_code::invalid_parameter};
    }
    return format(fields, date_format, time_format);
}

std::wstring format_date_time_local(timestamp_time const& time,
                                    std::optional<std::wstring> const& date_format,
                                    std::optional<std::wstring> const& time_format) {
    std::time_t const t = seconds_of(time);
    tzset();
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) {
        throw winapi_error{translate(error_converting_time), error_code::invalid_parameter};
    }
    return format(fields, date_format, time_format);
}

std::wstring status_text(int status) {
    static constexpr std::array<catalogue_message, 6> texts{{
        {140, L"Timestamp granted"},
        {141, L"Timestamp granted with mods"},
        {142, L"Timestamp rejected"},
        {143, L"Waiting"},
        {144, L"Revocation warning"},
        {145, L"Revocation"},
    }};
    if (status < 0 || status >= static_cast<int>(texts.size())) {
        return L"Unknown";
    }
    return translate(texts[static_cast<std::size_t>(status)]);
}

std::wstring failure_text(std::uint32_t named_bits) {
    constexpr catalogue_message unknown{153, L"Unknown error"};
    if (named_bits == 0) {
        return translate(unknown);
    }
    switch (std::countr_zero(named_bits)) {
    case 0:
    case 1:
        return translate({146, L"Bad algorithm"});
    case 2:
        return translate({147, L"Bad request"});
    case 14:
        return translate({148, L"Time not available"});
    case 15:
        return translate({149, L"Unaccepted policy"});
    case 16:
        return translate({150, L"Unaccepted extension"});
    case 17:
        return translate({151, L"Info not available"});
    case 25:
        return translate({152, L"System failure"});
    default:
        return translate(unknown);
    }
}

} // namespace talvora::pki
