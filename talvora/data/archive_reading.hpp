#pragma once

// The zip reader behind archive_input, shared with the archive's update copy. Internal to
// the archive sources.

#include "talvora/data/archive_entry.hpp"
#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <memory>

#include <wx/zipstrm.h>

namespace talvora::data {

struct archive_reading {
    // `length` is the file's, as the caller's fstat found it.
    archive_reading(detail::unique_fd fd, std::int64_t length);

    detail::unique_fd file;
    fd_input_stream file_stream;
    wxZipInputStream zip;
    std::unique_ptr<wxZipEntry> current;
    archive_entry entry;
    std::uint64_t entry_bytes_read = 0;
    std::size_t entries_seen = 0;
};

// Moves to the next entry of `reading` (its `current`); false at the end. An archive that
// cannot be read to its end, or holds more than max_archive_entries, is refused with
// `message`.
bool next_stored_entry(archive_reading& reading, localisation::catalogue_message const& message);

// An archive with more entries than max_archive_entries, refused with `message`.
[[noreturn]] void refuse_too_many_entries(localisation::catalogue_message const& message);

// A read from `reading` failed: the cancel that stopped it, the system's error when the
// file could not be read, else damaged content (code 13). Raised with `message`.
[[noreturn]] void raise_read_failure(archive_reading const& reading,
                                     localisation::catalogue_message const& message);

// Entry names are UTF-8 when the entry says so; other names are taken as UTF-8 when they
// are valid UTF-8, else in the system's narrow encoding, else as Latin-1, so that a name
// is never lost.
wxMBConv& archive_name_conversion();

} // namespace talvora::data
