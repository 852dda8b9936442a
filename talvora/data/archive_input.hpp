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

// A zip archive read entry by entry, in archive order, each entry's bytes streamed out
// uncompressed.
class archive_input {
public:
    // Fails with "Error opening archive" (code 2 when the file does not exist or is empty).
    explicit archive_input(std::filesystem::path const& path);
    archive_input(archive_input const&) = delete;
    archive_input& operator=(archive_input const&) = delete;
    ~archive_input();

    // Moves to the next entry; false once there is none. An archive that is damaged or not
    // a zip archive fails with "Error opening archive", code 13.
    bool next_entry();
    // The current entry (after next_entry returned true).
    archive_entry const& entry() const noexcept;

    // Reads up to buffer.size() bytes of the current entry; 0 at its end. Damaged data
    // (a wrong checksum included) fails with "Error reading from file", code 13.
    std::size_t read(std::span<std::uint8_t> buffer);
    // The rest of the current entry; larger than `limit` fails as damaged data.
    octet_buffer read_all(std::size_t limit = max_entry_size);

    archive_reading& reading() noexcept { return *reading_; }

private:
    std::unique_ptr<archive_reading> reading_;
};

} // namespace talvora::data
