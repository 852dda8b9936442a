#include "talvora/pki/timestamp.hpp"

#include "talvora/detail/posix_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

#include <array>
#include <bit>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <string>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_formatting_date{{.sorvane = 155, .dormisk = 83},
                                                                L"Error formatting timestamp date"};
constexpr localisation::catalogue_message error_formatting_time{{.sorvane = 156, .dormisk = 84},
                                                                L"Error formatting timestamp time"};
constexpr localisation::catalogue_message error_converting_time{{.sorvane = 157, .dormisk = 85},
                                                                L"Error converting time"};

// The size of the buffers a date or a time is formatted into: 63 characters and a zero.
constexpr std::size_t format_buffer = 64;

// The user's locale as the environment names it, falling back to C.
detail::locale_ptr make_user_locale() {
    locale_t locale = newlocale(LC_ALL_MASK, "", nullptr);
    if (locale == nullptr) {
        locale = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    if (locale == nullptr) {
        throw winapi_error{localisation::translate(error_formatting_date),
                           error_code::not_enough_memory};
    }
    return detail::locale_ptr{locale};
}

// The variables that choose the locale of dates and times, as one text.
std::string locale_environment() {
    std::string names;
    for (char const* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        char const* const value = std::getenv(variable);
        names += value != nullptr ? value : "";
        names += '\0';
    }
    return names;
}

// Making a locale reads and maps its files, far more work than formatting a date with it:
// one is made for the environment as it is and kept while the environment names the same.
// Formatting only reads it, from any thread.
std::shared_ptr<std::remove_pointer_t<locale_t>> user_locale() {
    static std::mutex mutex;
    static std::string made_for;
    static std::shared_ptr<std::remove_pointer_t<locale_t>> made;
    std::string environment = locale_environment();
    std::scoped_lock lock{mutex};
    if (!made || environment != made_for) {
        made = make_user_locale();
        made_for = std::move(environment);
    }
    return made;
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
    return form.empty() ? L"%H:%M:%S" : text::utf8_to_wide_lenient(form);
}

std::wstring format_part(std::tm const& fields, std::wstring const& format, locale_t locale,
                         localisation::catalogue_message const& failure) {
    std::array<wchar_t, format_buffer> buffer{};
    std::size_t const length =
        wcsftime_l(buffer.data(), buffer.size(), format.c_str(), &fields, locale);
    if (length == 0 && !format.empty()) {
        throw winapi_error{localisation::translate(failure), error_code::insufficient_buffer};
    }
    return std::wstring{buffer.data(), length};
}

std::time_t seconds_of(timestamp_time const& time) {
    if (!time.valid) {
        throw winapi_error{localisation::translate(error_converting_time),
                           error_code::invalid_parameter};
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
    locale_t const handle = locale.get();
    auto const date = format_part(fields, date_format.value_or(long_date_format(handle)), handle,
                                  error_formatting_date);
    auto const clock = format_part(fields, time_format.value_or(time_format_of(handle)), handle,
                                   error_formatting_time);
    return date + L" " + clock;
}

// GeneralizedTime as the verifier reads it, by hand and in one pass over the text (the
// text comes from a token anyone can make, of any length):
//   fourteen digits YYYYMMDDhhmmss, at most one separator (any character but a line end,
//   even a digit), the digits of the fraction, Z
// found anywhere in the text. Where several readings fit, the first start wins, and at a
// start a separator is taken when it leads to a Z: "20090315103000123Z" has the fraction
// "23", "20090315103000Z5Z" the fraction "5".
constexpr std::size_t date_time_digits = 14;

bool is_digit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool ends_line(wchar_t c) {
    return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029';
}

std::size_t digits_end(std::wstring_view text, std::size_t from) {
    while (from < text.size() && is_digit(text[from])) {
        ++from;
    }
    return from;
}

// The fraction's digits between the date and time ending at `position` and the final Z;
// none when no Z follows as the form requires.
std::optional<std::wstring_view> fraction_after(std::wstring_view text, std::size_t position) {
    if (position < text.size() && !ends_line(text[position])) {
        std::size_t const end = digits_end(text, position + 1);
        if (end < text.size() && text[end] == L'Z') {
            return text.substr(position + 1, end - position - 1);
        }
    }
    std::size_t const end = digits_end(text, position);
    if (end < text.size() && text[end] == L'Z') {
        return text.substr(position, end - position);
    }
    return std::nullopt;
}

std::uint16_t number(std::wstring_view digits) {
    std::uint16_t value = 0;
    for (wchar_t const digit : digits) {
        value = static_cast<std::uint16_t>(value * 10 + (digit - L'0'));
    }
    return value;
}

// Fourteen digits and the fraction's digits; the fraction's first three digits, padded
// with zeros, are the milliseconds.
timestamp_time time_of(std::wstring_view date_time, std::wstring_view fraction) {
    std::wstring milliseconds{fraction.substr(0, 3)};
    milliseconds.resize(3, L'0');
    return {number(date_time.substr(0, 4)),
            number(date_time.substr(4, 2)),
            0,
            number(date_time.substr(6, 2)),
            number(date_time.substr(8, 2)),
            number(date_time.substr(10, 2)),
            number(date_time.substr(12, 2)),
            number(milliseconds),
            true};
}

} // namespace

timestamp_time make_timestamp_time(std::chrono::system_clock::time_point when) {
    auto const seconds = std::chrono::floor<std::chrono::seconds>(when);
    std::time_t const t = std::chrono::system_clock::to_time_t(seconds);
    std::tm fields{};
    if (gmtime_r(&t, &fields) == nullptr || fields.tm_year + 1900 < 1601 ||
        fields.tm_year + 1900 > 30827) {
        throw winapi_error{localisation::translate(error_converting_time),
                           error_code::invalid_parameter};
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
    for (std::size_t start = 0; start < text.size();) {
        if (!is_digit(text[start])) {
            ++start;
            continue;
        }
        std::size_t const run_end = digits_end(text, start);
        if (run_end - start >= date_time_digits) {
            // Every start but the last reads the rest of the run as separator and fraction,
            // so all of them need a Z right after the run, and then the first wins; without
            // that Z only the last start, whose separator follows the run, can still fit.
            std::size_t const first =
                run_end < text.size() && text[run_end] == L'Z' ? start : run_end - date_time_digits;
            if (auto const fraction = fraction_after(text, first + date_time_digits)) {
                return time_of(text.substr(first, date_time_digits), *fraction);
            }
        }
        start = run_end;
    }
    return {};
}

std::wstring format_date_time_utc(timestamp_time const& time,
                                  std::optional<std::wstring> const& date_format,
                                  std::optional<std::wstring> const& time_format) {
    std::time_t const t = seconds_of(time);
    std::tm fields{};
    if (gmtime_r(&t, &fields) == nullptr) {
        throw winapi_error{localisation::translate(error_converting_time),
                           error_code::invalid_parameter};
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
        throw winapi_error{localisation::translate(error_converting_time),
                           error_code::invalid_parameter};
    }
    return format(fields, date_format, time_format);
}

std::wstring status_text(int status) {
    static constexpr std::array<localisation::catalogue_message, 6> texts{{
        {{.sorvane = 140}, L"Timestamp granted"},
        {{.sorvane = 141}, L"Timestamp granted with mods"},
        {{.sorvane = 142}, L"Timestamp rejected"},
        {{.sorvane = 143}, L"Waiting"},
        {{.sorvane = 144}, L"Revocation warning"},
        {{.sorvane = 145}, L"Revocation"},
    }};
    if (status < 0 || status >= static_cast<int>(texts.size())) {
        return L"Unknown";
    }
    return localisation::translate(texts[static_cast<std::size_t>(status)]);
}

std::wstring failure_text(std::uint32_t named_bits) {
    constexpr localisation::catalogue_message unknown{{.sorvane = 153}, L"Unknown error"};
    if (named_bits == 0) {
        return localisation::translate(unknown);
    }
    switch (std::countr_zero(named_bits)) {
    case 0:
    case 1:
        return localisation::translate({{.sorvane = 146}, L"Bad algorithm"});
    case 2:
        return localisation::translate({{.sorvane = 147}, L"Bad request"});
    case 14:
        return localisation::translate({{.sorvane = 148}, L"Time not available"});
    case 15:
        return localisation::translate({{.sorvane = 149}, L"Unaccepted policy"});
    case 16:
        return localisation::translate({{.sorvane = 150}, L"Unaccepted extension"});
    case 17:
        return localisation::translate({{.sorvane = 151}, L"Info not available"});
    case 25:
        return localisation::translate({{.sorvane = 152}, L"System failure"});
    default:
        return localisation::translate(unknown);
    }
}

} // namespace talvora::pki
