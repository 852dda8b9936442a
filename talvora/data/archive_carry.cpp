#include "talvora/data/archive_carry.hpp"

#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_writing.hpp"
#include "talvora/data/file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_reading{{.sorvane = 77},
                                                        L"Error reading from file"};

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t compare_chunk = 32768;

stored_entry_key key_of(wxZipEntry const& entry) {
    return {std::string{entry.GetInternalName().utf8_str()},
            static_cast<std::uint32_t>(entry.GetDateTime().GetAsDOS()),
            entry.GetCrc(),
            entry.GetSize(),
            entry.GetCompressedSize(),
            entry.GetMethod()};
}

std::uint32_t little_endian(std::uint8_t const* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Where the stored bytes of the entry whose local header lies at `header` begin: after the
// fixed part, the name and the extra field. Nothing when there is no local header there.
std::optional<std::int64_t> data_offset(int fd, std::int64_t header) {
    std::array<std::uint8_t, local_header_size> fixed{};
    if (::pread(fd, fixed.data(), fixed.size(), header) != static_cast<ssize_t>(fixed.size()) ||
        little_endian(fixed.data(), 4) != local_header_signature) {
        return std::nullopt;
    }
    return header + static_cast<std::int64_t>(local_header_size) +
           little_endian(fixed.data() + 26, 2) + little_endian(fixed.data() + 28, 2);
}

std::size_t read_exactly(int fd, std::uint8_t* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t const got =
            ::pread(fd, buffer + done, size - done, offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            raise_last_error(error_reading);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool same_bytes(int first, std::int64_t first_offset, int second, std::int64_t second_offset,
                std::int64_t length) {
    std::vector<std::uint8_t> a(compare_chunk);
    std::vector<std::uint8_t> b(compare_chunk);
    for (std::int64_t done = 0; done < length;) {
        utils::throw_if_cancelled();
        auto const size = static_cast<std::size_t>(
            std::min<std::int64_t>(length - done, static_cast<std::int64_t>(compare_chunk)));
        if (read_exactly(first, a.data(), size, first_offset + done) != size ||
            read_exactly(second, b.data(), size, second_offset + done) != size ||
            std::memcmp(a.data(), b.data(), size) != 0) {
            return false;
        }
        done += static_cast<std::int64_t>(size);
    }
    return true;
}

// Inflates the entry's data into nothing, when the limits allow, so that the zip reader
// compares it with its checksum and length; then closes the entry again for the copy.
void check_data(archive_reading& from, archive_writing& to) {
    auto const size = from.current->GetSize();
    if (size < 0 || static_cast<std::uint64_t>(size) > max_entry_size ||
        static_cast<std::uint64_t>(size) > to.check_budget) {
        return;
    }
    to.check_budget -= static_cast<std::uint64_t>(size);
    std::vector<char> buffer(max_read_chunk);
    std::int64_t produced = 0;
    while (!from.zip.Eof()) {
        from.zip.Read(buffer.data(), buffer.size());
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

// Only stored and deflated entries are read back: an entry carried with any other method
// would leave an archive that no longer reads.
void refuse_unknown_method(archive_reading const& from) {
    int const method = from.current->GetMethod();
    if (method != wxZIP_METHOD_STORE && method != wxZIP_METHOD_DEFLATE) {
        throw winapi_error{localisation::translate(error_creating_entry), error_code::invalid_data};
    }
}

} // namespace

void carry_entry(archive_reading& from, archive_writing& to) {
    refuse_unknown_method(from);
    to.make_room();
    check_data(from, to);
    auto key = key_of(*from.current);
    // With the entry before finished, the new local header starts where the file ends now.
    to.close_entry();
    auto const header = static_cast<std::int64_t>(to.file_stream.TellO());
    // The writer takes the entry over, also when it fails.
    bool const copied = to.zip.CopyEntry(from.current.release(), from.zip);
    if (to.file_stream.failure() != 0) {
        to.raise_write_failure(error_writing);
    }
    if (!copied) {
        raise_read_failure(from, error_creating_entry);
    }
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
    if (!to.file_stream.flush_buffer()) {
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
