/*
 * Checks the timestamp helpers: reading a GeneralizedTime out of free text, building a
 * timestamp_time from a system clock time, formatting it as a long date and time in UTC or local
 * time, and naming PKI statuses and failInfo bits. Most tests compare against timestamp_time
 * values. A parse failure is expected to equal a value-initialised timestamp_time. The formatting
 * test sets LC_ALL and TZ through env_guard, so its expected strings hold on any machine.
 */
#include "support/env_guard.hpp"
#include "support/raised_by.hpp"
#include "talvora/asn1/base_types/bit_string.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/timestamp.hpp"

#include <string>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

// 10:30:00 UTC on 15 March 2009 with the given milliseconds, flagged valid; the 0 after the month
// is the slot make_timestamp_time fills for a Sunday.
timestamp_time march_15_2009(std::uint16_t milliseconds = 0) {
    return {2009, 3, 0, 15, 10, 30, 0, milliseconds, true};
}

TEST(parse_generalized_time, reads_the_digits_the_fraction_and_requires_z) {
    struct row {
        std::wstring text;
        timestamp_time expected;
    };
    // 200,000 sevens: the fraction is cut to three digits (777, not rounded to 778), and with a
    // trailing Z even the first 14 sevens parse as year 7777 and month 77, so the fields are not
    // range-checked.
    std::wstring const long_fraction(200'000, L'7');
    for (auto const& c : {
             row{L"20090315103000Z", march_15_2009()},
             row{L"20090315103000.5Z", march_15_2009(500)},
             row{L"20090315103000.123456Z", march_15_2009(123)},
             row{L"20090315103000,25Z", march_15_2009(250)},
             row{L"genTime: 20090315103000Z (as sent)", march_15_2009()},
             row{L"20090315103000", {}},
             row{L"20090315103000+0100", {}},
             row{L"2009031510300Z", {}},
             row{L"", {}},
             // The separator is any one character but a line end, a digit or a Z included,
             // and is taken whenever a Z follows the digits after it.
             row{L"20090315103000123Z", march_15_2009(230)},
             row{L"20090315103000Z5Z", march_15_2009(500)},
             row{L"20090315103000 42Z", march_15_2009(420)},
             row{L"20090315103000\n5Z", {}},
             row{L"20090315103000\u20285Z", {}},
             // The first place that fits wins; a longer run of digits starts the time.
             row{L"2009031510300020100101000000Z", march_15_2009(10)},
             row{L"19991231235959x 20090315103000.5Z", march_15_2009(500)},
             row{L"2009031510300.20090315103000.5Z", march_15_2009(500)},
             row{L"\u0662\u0660\u0660\u0669\u0660\u0663\u0661\u0665\u0661\u0660\u0663\u0660"
                 L"\u0660\u0660Z",
                 {}},
             // Texts of any length are read in one pass: a token may carry 200 KB of time.
             row{L"20090315103000." + long_fraction + L"Z", march_15_2009(777)},
             row{L"20090315103000." + long_fraction, {}},
             row{long_fraction + L"Z", {7777, 77, 0, 77, 77, 77, 77, 777, true}},
             row{std::wstring(200'000, L'Z'), {}},
         }) {
        // At most 40 characters, each wide character narrowed to char, label a failing row; that
        // is readable only for the ASCII rows.
        auto const shown = c.text.substr(0, 40);
        EXPECT_EQ(parse_generalized_time(c.text), c.expected)
            << std::string(shown.begin(), shown.end());
    }
}

TEST(make_timestamp_time, gives_the_calendar_time_in_utc) {
    using namespace std::chrono;
    // 10:30:01.250 on 15 March 2009 as a sys_time; every field, milliseconds included, must come
    // through unchanged.
    auto const when = sys_days{2009y / March / 15} + 10h + 30min + 1s + 250ms;
    timestamp_time const expected{2009, 3, 0, 15, 10, 30, 1, 250, true};
    EXPECT_EQ(make_timestamp_time(when), expected); // 15 March 2009 was a Sunday
}

TEST(format_date_time, shows_long_date_and_time_in_the_locale_utc_or_local) {
    testing::env_guard const locale{"LC_ALL", "C"};
    // POSIX rule: CET is UTC+1 and CEST is UTC+2 from the last Sunday of March to the last Sunday
    // of October. So 10:30 UTC on 15 March shows 11:30, and 10:30 on 1 July shows 12:30.
    testing::env_guard const zone{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
    EXPECT_EQ(format_date_time_utc(march_15_2009()), L"Sunday, March 15, 2009 10:30:00");
    EXPECT_EQ(format_date_time_local(march_15_2009()), L"Sunday, March 15, 2009 11:30:00");
    timestamp_time const summer{2009, 7, 0, 1, 10, 30, 0, 0, true};
    EXPECT_EQ(format_date_time_local(summer), L"Wednesday, July 1, 2009 12:30:00");
    // Explicit strftime-style date and time formats replace the long defaults and are joined by
    // one space.
    EXPECT_EQ(format_date_time_utc(march_15_2009(), L"%d.%m.%Y", L"%H:%M"), L"15.03.2009 10:30");
}

TEST(format_date_time, refuses_invalid_times_and_parts_that_do_not_fit) {
    // A value-initialised time is not valid and fails at conversion, before any formatting.
    EXPECT_EQ(testing::raised_by([] { format_date_time_utc({}); }).message(),
              L"Error converting time");
    auto const error =
        testing::raised_by([] { format_date_time_utc(march_15_2009(), std::wstring(70, L'x')); });
    EXPECT_EQ(error.message(), L"Error formatting timestamp date");
    EXPECT_EQ(error.code(), error_code::insufficient_buffer);
}

TEST(status_text, names_each_pki_status) {
    std::vector<std::wstring> const expected{L"Unknown",
                                             L"Timestamp granted",
                                             L"Timestamp granted with mods",
                                             L"Timestamp rejected",
                                             L"Waiting",
                                             L"Revocation warning",
                                             L"Revocation",
                                             L"Unknown"};
    // Statuses -1 to 6 index the table at status + 1; both -1 and 6 lie outside the named range
    // and give "Unknown".
    for (int status = -1; status <= 6; ++status) {
        EXPECT_EQ(status_text(status), expected[static_cast<std::size_t>(status + 1)]);
    }
}

TEST(failure_text, names_the_failure_by_its_bit) {
    struct row {
        std::vector<std::uint8_t> contents; // BIT STRING contents: unused bits, data
        std::wstring_view text;
    };
    // The bits are numbered from the high bit of the first data octet, and the name comes from the
    // lowest set bit. So {0x00, 0x00, 0x01} sets only bit 15, "Unaccepted policy".
    for (auto const& c : {
             row{{0x07, 0x80}, L"Bad algorithm"}, row{{0x06, 0x40}, L"Bad algorithm"},
             row{{0x05, 0x20}, L"Bad request"}, row{{0x01, 0x00, 0x02}, L"Time not available"},
             row{{0x00, 0x00, 0x01}, L"Unaccepted policy"},
             row{{0x07, 0x00, 0x00, 0x80}, L"Unaccepted extension"},
             row{{0x06, 0x00, 0x00, 0x40}, L"Info not available"},
             row{{0x06, 0x00, 0x00, 0x00, 0x40}, L"System failure"},
             row{{0x02, 0x04}, L"Unknown error"}, // bit 5, bad data format, has no text
             row{{0x00}, L"Unknown error"},
             row{{0x00, 0xA0}, L"Bad algorithm"}, // two bits set: the lower one
         }) {
        // Tag 0x03 is the universal BIT STRING tag, and only the contents octets are decoded.
        // named_bits() gives the mask that failure_text looks up.
        auto const fail_info = asn1::decode_contents_from_memory<asn1::bit_string>(
            0x03, octet_buffer{std::span<std::uint8_t const>{c.contents}});
        EXPECT_EQ(failure_text(fail_info.named_bits()), c.text);
    }
}

} // namespace
} // namespace talvora::pki
