#include "talvora/data/archive_carry.hpp"

#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_writing.hpp"
#include "talvora/data/entry_inflater.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/zip_local_header.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace talvora::data {
namespace {

constexpr std::size_t compare_chunk = 32768;

stored_entry_key key_of(wxZipEntry const& entry) {
    return {std::string{entry.GetInternalName().utf8_str()},
            static_cast<std::uint32_t>(entry.GetDateTime().GetAsDOS()),
            entry.GetCrc(),
            entry.GetSize(),
            entry.GetCompressedSize(),
            entry.GetMethod()};
}

// Where the stored bytes of the entry whose local header lies at `header` begin. Nothing
// when there is no local header there.
std::optional<std::int64_t> data_offset(int fd, std::int64_t header) {
    auto const local = read_local_header(fd, header);
    return local ? std::optional{local->data} : std::nullopt;
}

bool same_bytes(int first, std::int64_t first_offset, int second, std::int64_t second_offset,
                std::int64_t length) {
    std::vector<std::uint8_t> a(compare_chunk);
    std::vector<std::uint8_t> b(compare_chunk);
    for (std::int64_t done = 0; done < length;) {
        utils::throw_if_cancelled();
        auto const size = static_cast<std::size_t>(
            std::min<std::int64_t>(length - done, static_cast<std::int64_t>(compare_chunk)));
        if (read_at(first, std::span{a}.first(size), first_offset + done) != size ||
            read_at(second, std::span{b}.first(size), second_offset + done) != size ||
            std::memcmp(a.data(), b.data(), size) != 0) {
            return false;
        }
        done += static_cast<std::int64_t>(size);
    }
    return true;
}

// Whether the limits of max_checked_carry_bytes let the entry's data be checked; if so,
// its size is taken from what may still be checked.
bool take_check_budget(wxZipEntry const& entry, archive_writing& to) {
    auto const size = entry.GetSize();
    if (size < 0 || static_cast<std::uint64_t>(size) > max_entry_size ||
        static_cast<std::uint64_t>(size) > to.check_budget) {
        return false;
    }
    to.check_budget -= static_cast<std::uint64_t>(size);
    return true;
}

// Inflates the entry's data into nothing, when the limits allow, so that the zip reader
// compares it with its checksum and length; then closes the entry again for the copy.
void check_data(archive_reading& from, archive_writing& to) {
    if (!take_check_budget(*from.current, to)) {
        return;
    }
    auto const size = from.current->GetSize();
    auto const buffer = std::make_unique_for_overwrite<char[]>(max_read_chunk);
    std::int64_t produced = 0;
    while (!from.zip.Eof()) {
        from.zip.Read(buffer.get(), max_read_chunk);
        auto const state = from.zip.GetLastError();
        produced += static_cast<std::int64_t>(from.zip.LastRead());
        if ((state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF) || produced > size) {
            raise_read_failure(from, error_creating_entry);
        }
    }
    if (!from.zip.CloseEntry()) {
        raise_read_failure(from, error_creating_entry);
    }
}

// Whether the zip reader reads the entry whose checksum and sizes follow its data: not
// when it is stored as it is, nor when its local header gives a checksum or size (rather
// than 0) other than the central directory's.
bool reader_takes_descriptor(zip_local_header const& local, wxZipEntry const& entry) {
    auto const zero_or = [](std::uint64_t local_value, std::uint64_t central) {
        return local_value == 0 || local_value == central;
    };
    return local.method != zip_method_stored && zero_or(local.crc, entry.GetCrc()) &&
           zero_or(local.compressed_size, static_cast<std::uint64_t>(entry.GetCompressedSize())) &&
           zero_or(local.size, static_cast<std::uint64_t>(entry.GetSize()));
}

// The same check for stored bytes in memory, without the zip reader. An entry the reader
// cannot read makes reading the archive fail, so its update is refused alike.
void check_stored(std::span<std::uint8_t const> stored, zip_local_header const& local,
                  wxZipEntry const& entry, archive_writing& to) {
    utils::throw_if_cancelled();
    bool const readable = !local.has_descriptor || reader_takes_descriptor(local, entry);
    if (!readable ||
        (take_check_budget(entry, to) &&
         !stored_data_checks_out(stored, static_cast<std::uint16_t>(entry.GetMethod()),
                                 entry.GetCrc(), static_cast<std::uint64_t>(entry.GetSize())))) {
        throw winapi_error{localisation::translate(error_creating_entry), error_code::invalid_data};
    }
}

// The local header at `offset`, from memory when the reader holds the whole archive.
std::optional<zip_local_header> local_header_at(archive_reading const& from, std::int64_t offset) {
    auto const file = from.file_stream.whole_file();
    return file.empty() ? read_local_header(from.file.get(), offset)
                        : read_local_header(file, offset);
}

// The entry's stored bytes when the reader holds the whole archive in memory.
std::optional<std::span<std::uint8_t const>> stored_in_memory(archive_reading const& from,
                                                              zip_local_header const& local) {
    auto const file = from.file_stream.whole_file();
    auto const size = from.current->GetCompressedSize();
    if (file.empty() || local.data < 0 || size < 0 ||
        static_cast<std::uint64_t>(local.data) > file.size() ||
        static_cast<std::uint64_t>(size) > file.size() - static_cast<std::size_t>(local.data)) {
        return std::nullopt;
    }
    return file.subspan(static_cast<std::size_t>(local.data), static_cast<std::size_t>(size));
}

bool descriptor_agrees(int fd, zip_local_header const& local, wxZipEntry const& entry) {
    auto const at = local.data + static_cast<std::int64_t>(entry.GetCompressedSize());
    for (bool const zip64 : {false, true}) {
        auto const descriptor = read_data_descriptor(fd, at, zip64);
        if (descriptor && descriptor->crc == entry.GetCrc() &&
            descriptor->compressed_size == static_cast<std::uint64_t>(entry.GetCompressedSize()) &&
            descriptor->size == static_cast<std::uint64_t>(entry.GetSize())) {
            return true;
        }
    }
    return false;
}

// The copy writes the central directory's method, checksum and sizes in front of the
// stored bytes, so they must be what the local header (or the data descriptor after the
// data) says too; and only stored and deflated entries read back. Gives the local header.
zip_local_header consistent_local_header(archive_reading const& from) {
    auto const& entry = *from.current;
    int const method = entry.GetMethod();
    auto const local = local_header_at(from, entry.GetOffset());
    bool const consistent =
        (method == wxZIP_METHOD_STORE || method == wxZIP_METHOD_DEFLATE) && local &&
        local->method == method &&
        (local->has_descriptor ? descriptor_agrees(from.file.get(), *local, entry)
                               : local->crc == entry.GetCrc() &&
                                     local->compressed_size ==
                                         static_cast<std::uint64_t>(entry.GetCompressedSize()) &&
                                     local->size == static_cast<std::uint64_t>(entry.GetSize()));
    if (!consistent) {
        throw winapi_error{localisation::translate(error_creating_entry), error_code::invalid_data};
    }
    return *local;
}

// What the new archive's central directory says of the carried entry: what the old one said.
zip_entry_facts facts_of(stored_entry_key const& key, wxZipEntry const& entry) {
    zip_entry_facts facts;
    facts.name = key.name;
    facts.dos_time = key.dos_time;
    facts.method = static_cast<std::uint16_t>(key.method);
    facts.crc = key.crc;
    facts.compressed_size = static_cast<std::uint64_t>(key.compressed_size);
    facts.size = static_cast<std::uint64_t>(key.size);
    facts.made_by = static_cast<std::uint16_t>(entry.GetSystemMadeBy() << 8 | facts.made_by);
    facts.external_attributes = entry.GetExternalAttributes();
    return facts;
}

} // namespace

void carry_entry(archive_reading& from, archive_writing& to) {
    auto const local = consistent_local_header(from);
    to.make_room();
    auto const stored = stored_in_memory(from, local);
    if (stored) {
        check_stored(*stored, local, *from.current, to);
    } else {
        check_data(from, to);
    }
    auto key = key_of(*from.current);
    // With the entry before finished, the new local header starts where the file ends now.
    to.close_entry();
    auto const header = static_cast<std::int64_t>(to.zip.output().position());
    if (stored) {
        to.zip.copy_entry(facts_of(key, *from.current), *stored);
    } else {
        to.zip.copy_entry(facts_of(key, *from.current), from.file.get(), local.data);
    }
    to.check_output();
    ++to.entries;
    to.carried.emplace(std::move(key), header);
}

bool carries_identical(archive_reading& from, archive_writing& to) {
    auto const key = key_of(*from.current);
    auto const [first, last] = to.carried.equal_range(key);
    if (first == last) {
        return false;
    }
    auto const source = data_offset(from.file.get(), from.current->GetOffset());
    if (!source) {
        return false; // damaged: the copy will say so
    }
    to.close_entry();
    if (!to.zip.output().flush_buffer()) {
        to.raise_write_failure(error_writing);
    }
    int const target_fd = to.replacement.handle()->get();
    for (auto it = first; it != last; ++it) {
        auto const target = data_offset(target_fd, it->second);
        if (target &&
            same_bytes(from.file.get(), *source, target_fd, *target, key.compressed_size)) {
            return true;
        }
    }
    return false;
}

} // namespace talvora::data
