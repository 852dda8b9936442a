#pragma once

// The new version of an archive while it is written, shared by the archive and the commit
// group that puts it in place. Internal to the archive sources.

#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/data/archive_lock.hpp"
#include "talvora/data/replacement_file.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include <wx/zipstrm.h>

namespace talvora::data {

inline constexpr catalogue_message error_writing{{.sorvane = 98}, L"Error writing to file"};
inline constexpr catalogue_message error_creating_entry{{.sorvane = 102},
                                                        L"Error creating archived file"};

// The lock on the current archive (held until the new one is in place), the temporary
// file and the zip writer on it. Members are destroyed in reverse order, so the writer is
// gone before its file is removed or the lock released.
struct archive_writing {
    // Takes the lock and creates the temporary file, removing one that a killed writer
    // left; fails with "Error creating archived file".
    explicit archive_writing(std::filesystem::path const& path);
    archive_writing(archive_writing const&) = delete;
    archive_writing& operator=(archive_writing const&) = delete;
    // Abandoned unless committed: what the writer still produces on its way out goes
    // nowhere, and the temporary file is removed.
    ~archive_writing();

    // Fails with "Error writing to file" (a full disk, say, while the entry before is
    // finished) or "Error creating archived file".
    void start_entry(wxString const& name, wxDateTime const& time);
    // Fails with "Error writing to file".
    void write(std::span<std::uint8_t const> bytes);
    // Writes the end of the archive and gives the file its permissions: what is left is to
    // flush it to disk and put it in place. Fails with "Error writing to file".
    void finish();
    // A write failed: the system's error when the file could not be written, else a write
    // fault.
    [[noreturn]] void raise_write_failure(catalogue_message const& message) const;

    archive_lock lock;
    replacement_file replacement;
    fd_output_stream file_stream;
    wxZipOutputStream zip;
    std::size_t entries = 0;
    bool committed = false;
};

} // namespace talvora::data
