#pragma once

#include <filesystem>

namespace talvora::utils {

// The system's time zone file, which the C library follows when TZ is not set.
inline std::filesystem::path const system_time_zone_file{"/etc/localtime"};

// When TZ is not set and `zone_file` exists, names that file in TZ (":" and its path), so
// that the C library reads it once: with TZ unset it opens the file again at every
// conversion to or from local time, and the zip reader converts each entry's date that
// way, several times per archive. Local times stay those of the same file; a change of the
// system's time zone while the program runs is seen by the next run. A TZ the user set is
// left as it is. Changes the environment: call before other threads start.
void read_time_zone_once(std::filesystem::path const& zone_file = system_time_zone_file);

} // namespace talvora::utils
