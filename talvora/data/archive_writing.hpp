#pragma once

// The new version of an archive while it is written, shared by the archive and the commit
// group that puts it in place. Internal to the archive sources.

#include "talvora/data/archive_entry.hpp"
#include "talvora/data/archive_lock.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/data/zip_writer.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace talvora::data {

inline constexpr localisation::catalogue_message error_writing{{.sorvane = 98},
                                                               L"Error writing to file"};
inline constexpr localisation::catalogue_message error_creating_entry{
    {.sorvane = 102}, L"Error creating archived file"};

// What tells two stored entries apart without reading their data: name, time (as the
// format keeps it), checksum, sizes and compression method.
struct stored_entry_key {
    std::string name; // UTF-8
    std::uint32_t dos_time = 0;
    std::uint32_t crc = 0;
    std::int64_t size = 0;
    std::int64_t compressed_size = 0;
    int method = 0;
    auto operator<=>(stored_entry_key const&) const = default;
};

// The lock on the current archive (held until the new one is in place), the temporary
// file and the zip writer on it. Members are destroyed in reverse order, so the writer is
// gone before its file is removed or the lock released.
struct archive_writing {
    // Takes the lock (see archive_lock for `before_waiting`) and creates the temporary
    // file, removing one that a killed writer left; fails with "Error creating archived
    // file".
    archive_writing(std::filesystem::path const& path, std::function<void()> const& before_waiting);
    archive_writing(archive_writing const&) = delete;
    archive_writing& operator=(archive_writing const&) = delete;
    // Abandoned unless committed: what the writer still produces on its way out goes
    // nowhere, and the temporary file is removed.
    ~archive_writing();

    // Refuses with "Error creating archived file" when the archive holds
    // max_archive_entries already.
    void make_room() const;
    // Starts an entry named `name` (UTF-8) with the DOS time `dos_time`. Fails with "Error
    // writing to file" (a full disk, say, while the entry before is finished) or "Error
    // creating archived file".
    void start_entry(std::string name, std::uint32_t dos_time);
    // Writes out the end of the current entry, if any; what was written to it is then
    // complete in the file and later writes to it fail. Fails with "Error writing to file".
    void close_entry();
    // Fails with "Error writing to file".
    void write(std::span<std::uint8_t const> bytes);
    // Writes the end of the archive and gives the file its permissions: what is left is to
    // flush it to disk and put it in place. Fails with "Error writing to file".
    void finish();
    // A write failed: the system's error when the file could not be written, else a write
    // fault.
    [[noreturn]] void raise_write_failure(localisation::catalogue_message const& message) const;
    // Raises "Error writing to file" when a write to the file failed.
    void check_output() const;

    archive_lock lock;
    replacement_file replacement;
    zip_writer zip;
    std::size_t entries = 0; // entries started, the current one included
    bool entry_open = false; // whether the last one started still takes bytes
    bool committed = false;
    // The entries carried over as they were stored, by key, with the offset of their local
    // header in the new archive: where an identical entry would be found.
    std::multimap<stored_entry_key, std::int64_t> carried;
    // How many inflated bytes may still be spent checking carried entries.
    std::uint64_t check_budget = max_checked_carry_bytes;
};

} // namespace talvora::data
