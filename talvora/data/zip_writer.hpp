#pragma once

// A zip archive written front to back: each entry's local header and data as the entry
// comes, the central directory and the end record last. Internal to the archive sources.

#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/data/entry_deflater.hpp"
#include "talvora/data/recycled_buffer.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace talvora::data {

inline constexpr std::uint16_t zip_method_stored = 0;
inline constexpr std::uint16_t zip_method_deflated = 8;

// What the central directory says of an entry.
struct zip_entry_facts {
    std::string name;           // UTF-8
    std::uint32_t dos_time = 0; // DOS date in the upper half, DOS time in the lower
    std::uint16_t method = zip_method_stored;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint16_t made_by = 20; // the system (upper octet) and format version (lower)
    std::uint32_t external_attributes = 0;
    bool descriptor = false;  // whether the checksum and sizes follow the data
    std::uint64_t offset = 0; // of the local header
};

// The DOS date and time of the moment `seconds` (since 1970) in local time, within the
// years 1980 to 2107 that the format holds.
std::uint32_t dos_time_of(std::int64_t seconds);

// Writes the archive; failures to write are recorded by `output` (fd_output), which the
// caller asks after each step. Entries are kept whole in memory up to 64 KiB and written
// with their checksum and sizes in front, deflated, or stored as they are where deflating
// would not make them smaller (or, for a small entry, where its bytes spread like random
// ones); a larger one is deflated as it comes, its checksum and
// sizes following its data. Archives and entries stay below 4 GiB: the format's 64-bit
// extension is not written.
class zip_writer {
public:
    explicit zip_writer(int fd) : output_{fd} {}

    // Starts an entry, finishing the one before.
    void start_entry(std::string name, std::uint32_t dos_time);
    void write(std::span<std::uint8_t const> bytes);
    // Finishes the current entry, if any; what was written to it is then in the output.
    void close_entry();
    // Adds an entry whose stored bytes are copied as they are: facts.compressed_size bytes
    // of `source` from `data` on. Fails with "Error creating archived file" (code 13) when
    // the source ends first, or with the read's error.
    void copy_entry(zip_entry_facts facts, int source, std::int64_t data);
    // The same, the stored bytes being in memory already.
    void copy_entry(zip_entry_facts facts, std::span<std::uint8_t const> stored);
    // Writes the central directory and the end record and writes out what is buffered; the
    // memory the writer used is given back for reuse.
    void finish();

    fd_output& output() noexcept { return output_; }
    fd_output const& output() const noexcept { return output_; }

private:
    void start_streaming();
    void stream(std::span<std::uint8_t const> bytes, bool finish);
    void write_local_header(zip_entry_facts const& facts);
    // Closes the current entry and writes the local header of a copied one.
    void start_copy(zip_entry_facts& facts);
    void write_whole_entry();

    fd_output output_;
    std::vector<zip_entry_facts> entries_;
    bool open_ = false;
    bool streaming_ = false;
    recycled_buffer pending_; // the open entry's bytes while it is kept whole
    std::size_t pending_size_ = 0;
    recycled_buffer compressed_; // a whole entry deflated
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    std::unique_ptr<streaming_deflater> deflater_;
};

} // namespace talvora::data
