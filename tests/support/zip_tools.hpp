#pragma once

// Zip archives judged and made by tools other than ours: Python's zipfile module and
// Info-ZIP's unzip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace talvora::testing {

struct zip_listing_entry {
    std::string name; // UTF-8
    unsigned flags = 0;
    unsigned method = 0;
    std::uint64_t compressed_size = 0;
    std::string time; // "YYYY-MM-DD hh:mm:ss"
    std::string content;
};

// The entries of an archive as Python's zipfile reads them (content checked against its
// CRC). Throws when Python cannot read the archive.
std::vector<zip_listing_entry> python_zip_listing(std::filesystem::path const& archive);

// Writes an archive with Python's zipfile: entries deflated, names UTF-8, with the times
// given.
void python_make_zip(std::filesystem::path const& archive,
                     std::vector<zip_listing_entry> const& entries);

// Each entry as stored, one line each: name, checksum, stored size, time and a digest of
// its stored (compressed) bytes, read straight from the file by Python.
std::vector<std::string> python_stored_entries(std::filesystem::path const& archive);

// Python source defining damage(name): flips a byte in the middle of the stored data of
// the entry `name` of the archive whose path is in the variable `out`.
extern char const* const python_damage_entry;

// unzip -t: true when it finds the archive sound.
bool unzip_accepts(std::filesystem::path const& archive);

} // namespace talvora::testing
