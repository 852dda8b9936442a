#pragma once

#include "talvora/data/archive_entry.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace talvora::data {

struct archive_reading;
class archive;

// A zip archive read entry by entry, in archive order, each entry's bytes streamed out
// uncompressed. An entry's data is read only up to max_entry_size: an entry that claims
// more, or inflates to more, is refused when it is read. Reading stops with the
// "cancelled by the user" error when the current cancel token is cancelled.
class archive_input {
public:
    // Fails with "Error opening archive" (code 2 when the file does not exist or is empty;
    // a file that is not a regular file is refused).
    explicit archive_input(std::filesystem::path const& path);
    archive_input(archive_input const&) = delete;
    archive_input& operator=(archive_input const&) = delete;
    ~archive_input();

    // Moves to the next entry; false once there is none. An archive that is damaged, not
    // a zip archive, or holds more than max_archive_entries fails with "Error opening
    // archive", code 13.
    bool next_entry();
    // The current entry (after next_entry returned true).
    archive_entry const& entry() const noexcept;

    // Reads up to buffer.size() bytes of the current entry; 0 at its end. Damaged data
    // (a wrong checksum included) and data beyond max_entry_size fail with "Error reading
    // from file", code 13.
    std::size_t read(std::span<std::uint8_t> buffer);
    // The rest of the current entry; larger than `limit` fails as damaged data.
    octet_buffer read_all(std::size_t limit = max_entry_size);

private:
    friend class archive; // carries entries over as they are stored
    std::unique_ptr<archive_reading> reading_;
};

} // namespace talvora::data
