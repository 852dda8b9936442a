#include "support/env_guard.hpp"
#include "talvora/utils/time_zone.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

using testing::env_guard;

std::filesystem::path const bratislava{"/usr/share/zoneinfo/Europe/Bratislava"};

// Sets TZ for a test; TZ, and the C library's idea of the zone, are restored at its end.
class zone_guard {
public:
    explicit zone_guard(std::optional<std::string> const& value) : tz_{"TZ", value} { ::tzset(); }

private:
    struct zone_reread {
        zone_reread() = default;
        zone_reread(zone_reread const&) = delete;
        zone_reread& operator=(zone_reread const&) = delete;
        ~zone_reread() { ::tzset(); }
    };
    zone_reread reread_; // after TZ is restored
    env_guard tz_;
};

std::optional<std::string> tz() {
    char const* const value = std::getenv("TZ");
    return value == nullptr ? std::nullopt : std::optional<std::string>{value};
}

// "HH:MM" of the instant in local time.
std::string local_clock(std::time_t instant) {
    std::tm fields{};
    localtime_r(&instant, &fields);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &fields);
    return text;
}

TEST(read_time_zone_once, names_the_zone_file_only_when_tz_is_unset_and_the_file_exists) {
    struct zone_case {
        char const* what;
        std::optional<std::string> before;
        std::filesystem::path file;
        std::optional<std::string> after;
    };
    std::vector<zone_case> const cases{
        {"unset", std::nullopt, bratislava, ":" + bratislava.string()},
        {"unset, no such file", std::nullopt, "/nonexistent/zone", std::nullopt},
        {"unset, a folder", std::nullopt, "/usr/share/zoneinfo", std::nullopt},
        {"set by the user", "UTC0", bratislava, "UTC0"},
        {"set empty (UTC)", "", bratislava, ""},
    };
    for (auto const& c : cases) {
        zone_guard const guard{c.before};
        read_time_zone_once(c.file);
        EXPECT_EQ(tz(), c.after) << c.what;
    }
}

TEST(read_time_zone_once, local_times_are_those_of_the_zone_file) {
    std::time_t const winter = 1768478400; // 2026-01-15 12:00 UTC
    std::time_t const summer = 1784116800; // 2026-07-15 12:00 UTC
    {
        zone_guard const guard{std::nullopt};
        auto const system_winter = local_clock(winter);
        auto const system_summer = local_clock(summer);
        read_time_zone_once();
        EXPECT_EQ(local_clock(winter), system_winter);
        EXPECT_EQ(local_clock(summer), system_summer);
    }
    zone_guard const guard{std::nullopt};
    read_time_zone_once(bratislava);
    EXPECT_EQ(local_clock(winter), "13:00");
    EXPECT_EQ(local_clock(summer), "14:00");
}

} // namespace
} // namespace talvora::utils
