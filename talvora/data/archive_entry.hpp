#pragma once

#include <chrono>
#include <string>

namespace talvora::data {

// What an archive says about one of its entries.
struct archive_entry {
    std::wstring name;
    std::chrono::sys_seconds time; // modification time, to the two seconds the format keeps
};

// The limit on an entry read whole into memory (metadata, signatures, certificates,
// timestamp replies); larger entries are refused as damaged.
inline constexpr std::size_t max_entry_size = 16 * 1024 * 1024;

} // namespace talvora::data
