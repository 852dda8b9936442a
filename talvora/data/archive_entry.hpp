#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talvora::data {

// What an archive says about one of its entries.
struct archive_entry {
    std::wstring name;
    std::chrono::sys_seconds time; // modification time, to the two seconds the format keeps
};

// The limit on an entry's data when it is read (metadata, signatures, certificates,
// timestamp replies): far above any real piece of evidence, far below memory trouble.
// Larger entries are refused as damaged when they are read.
inline constexpr std::size_t max_entry_size = 16 * 1024 * 1024;

// The most entries an archive holds: the count the zip format keeps without its 64-bit
// extension, which the archive writer does not produce. Reading an archive with more
// refuses it as damaged when the walk passes the limit, so that walking an archive's
// entries (verification does, once per kind of entry) stays bounded; an archive that
// holds this many takes no more.
inline constexpr std::size_t max_archive_entries = 65535;

// Updating an archive and merging carry entries over as they are stored, compressed, without
// inflating them. Before it is carried, an entry's data is checked against its checksum
// (inflated into nothing), so that damage is not spread unnoticed; but only an entry within
// max_entry_size, and only as long as the update has checked fewer inflated bytes than
// this in all. Entries past either limit (a deflate bomb, say) are carried unchecked: they
// are never inflated here.
inline constexpr std::uint64_t max_checked_carry_bytes = 64 * 1024 * 1024;

} // namespace talvora::data
