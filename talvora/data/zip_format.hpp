#pragma once

// Constants of the zip format shared by the archive's reader and writer. Internal to the
// archive sources.

#include <cstdint>

namespace talvora::data::zip_format {

inline constexpr std::uint32_t local_header_signature = 0x04034b50;
inline constexpr std::uint32_t descriptor_signature = 0x08074b50;
inline constexpr std::uint32_t central_header_signature = 0x02014b50;
inline constexpr std::uint32_t end_record_signature = 0x06054b50;
// General purpose flags: the checksum and sizes follow the data; the name is UTF-8.
inline constexpr std::uint16_t descriptor_flag = 0x0008;
inline constexpr std::uint16_t utf8_name_flag = 0x0800;

} // namespace talvora::data::zip_format
