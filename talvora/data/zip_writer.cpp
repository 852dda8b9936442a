/*
 * Writes a zip archive front to back through fd_output: start_entry records an entry's facts,
 * write gathers its bytes, and close_entry, called by the next start_entry, copy_entry or finish,
 * puts the entry out. Bytes are held in pending_ up to 64 KiB and then written whole with their
 * checksum and sizes in the local header, deflated or stored; past that the entry switches to
 * streaming through streaming_deflater, with a data descriptor after its data. The facts of every
 * entry stay in entries_ until finish writes the central directory and the end record from them.
 */
#include "talvora/data/zip_writer.hpp"

#include "talvora/data/archive_writing.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/zip_format.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <zlib.h>

namespace talvora::data {
namespace {

using namespace zip_format;
constexpr std::uint16_t version_needed = 20; // 2.0: deflate
// One below the 32-bit maximum, so no size or offset written ever equals 0xffffffff, the value a
// reader takes as a Zip64 marker.
constexpr std::uint64_t largest_size = std::numeric_limits<std::uint32_t>::max() - 1;
// An entry's bytes are kept whole up to this size.
constexpr std::size_t whole_entry_limit = 65536;
// zlib takes at most 4 GiB at once.
constexpr std::size_t deflate_piece = 1 << 20;
// The size of each read and write when copy_entry copies stored bytes from a descriptor.
constexpr std::size_t copy_chunk = 32768;

// Little-endian fields of a header, in order.
template <std::size_t Size>
class header_fields {
public:
    header_fields& u16(std::uint16_t value) { return put(value, 2); }
    // Keeps only the value's low four octets, which is why sizes and offsets pass check_size
    // before they are written.
    header_fields& u32(std::uint64_t value) { return put(value, 4); }
    std::span<std::uint8_t const> bytes() const { return std::span{bytes_}.first(used_); }

private:
    // Writes `count` octets lowest first; Size must hold every field a header writes, 30 octets
    // for the local header's ten fields.
    header_fields& put(std::uint64_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return *this;
    }

    std::array<std::uint8_t, Size> bytes_{};
    std::size_t used_ = 0;
};

std::span<std::uint8_t const> bytes_of(std::string const& text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

bool is_ascii(std::string const& text) {
    return std::ranges::all_of(text, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

std::uint16_t flags_of(zip_entry_facts const& facts) {
    // The UTF-8 flag is set only for a name with an octet of 0x80 or above; a name in ASCII reads
    // the same either way.
    auto flags = static_cast<std::uint16_t>(is_ascii(facts.name) ? 0 : utf8_name_flag);
    return static_cast<std::uint16_t>(flags | (facts.descriptor ? descriptor_flag : 0));
}

[[noreturn]] void refuse_oversized() {
    throw winapi_error{localisation::translate(error_writing), error_code::file_too_large};
}

// A failure of the compressor is reported as running out of memory, under the same message as a
// failed write.
[[noreturn]] void raise_compression_failure() {
    throw winapi_error{localisation::translate(error_writing), error_code::not_enough_memory};
}

void check_size(std::uint64_t value) {
    if (value > largest_size) {
        refuse_oversized();
    }
}

// Feeds crc32 at most deflate_piece octets at a time since its length is a uInt; the running value
// chains across pieces and across write calls of one entry, starting from 0.
std::uint32_t crc_of(std::uint32_t crc, std::span<std::uint8_t const> bytes) {
    while (!bytes.empty()) {
        auto const piece = bytes.first(std::min(bytes.size(), deflate_piece));
        crc = static_cast<std::uint32_t>(crc32(crc, piece.data(), static_cast<uInt>(piece.size())));
        bytes = bytes.subspan(piece.size());
    }
    return crc;
}

// Whether a small entry's bytes take as many different values as random bytes would (a
// signature, say): deflate would not make them smaller, and on entries this small it spends
// most of its time building code tables. Text and other structured data take far fewer
// values. Larger entries are always tried.
bool looks_random(std::span<std::uint8_t const> bytes) {
    constexpr std::size_t smallest = 128;
    constexpr std::size_t largest = 1024;
    // Only entries of 128 to 1023 octets are judged.
    if (bytes.size() < smallest || bytes.size() >= largest) {
        return false;
    }
    std::bitset<256> seen;
    for (std::uint8_t const byte : bytes) {
        seen.set(byte);
    }
    // Random bytes take 256 (1 - (255/256)^n) values on average, with a spread of a few.
    double const expected = 256 * (1 - std::pow(255.0 / 256.0, static_cast<double>(bytes.size())));
    // For 512 octets the expected count is 256 (1 - 0.1348), about 221.5, so 200 or more different
    // values make the entry look random and it is stored as it is.
    return static_cast<double>(seen.count()) >= 0.9 * expected;
}

} // namespace

std::uint32_t dos_time_of(std::int64_t seconds) {
    auto const moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A moment localtime_r cannot convert, or one before 1980, becomes the earliest the format
    // holds: day 1 in bits 16 to 20, month 1 in bits 21 to 24, year offset 0.
    if (::localtime_r(&moment, &local) == nullptr || local.tm_year < 80) {
        return (1 << 16) | (1 << 21); // 1 January 1980, midnight
    }
    // A year 207 after 1900 is 2107, the last one the 7-bit year field holds; later moments become
    // 31 December 2107, 23:59:58.
    if (local.tm_year > 207) {
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    }
    // Years since 1980 from bit 9, the month from bit 5, the day below: 15 March 2024 gives 44 <<
    // 9 | 3 << 5 | 15.
    auto const date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) |
                                                 ((local.tm_mon + 1) << 5) | local.tm_mday);
    // The format counts seconds in two-second steps; a leap second of 60 is taken as 59, giving
    // 29.
    auto const time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                 (std::min(local.tm_sec, 59) / 2));
    return date << 16 | time;
}

void zip_writer::start_entry(std::string name, std::uint32_t dos_time) {
    // The name's length must fit the headers' 16-bit field.
    if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw winapi_error{localisation::translate(error_creating_entry), error_code::invalid_name};
    }
    // The previous entry goes out first, so the position read next is where this entry's local
    // header begins.
    close_entry();
    check_size(output_.position());
    zip_entry_facts facts;
    facts.name = std::move(name);
    facts.dos_time = dos_time;
    facts.offset = output_.position();
    entries_.push_back(std::move(facts));
    pending_size_ = 0;
    crc_ = 0;
    size_ = 0;
    open_ = true;
}

void zip_writer::write(std::span<std::uint8_t const> bytes) {
    // Checksum and size count every octet, held or streamed, so the whole-entry header and the
    // descriptor carry the same totals.
    crc_ = crc_of(crc_, bytes);
    size_ += bytes.size();
    check_size(size_);
    if (streaming_) {
        stream(bytes, false);
        return;
    }
    if (!bytes.empty()) {
        // Appends after the held octets; pending_size_, not the buffer's size, tells how many are
        // valid.
        std::memcpy(pending_.reserve(pending_size_ + bytes.size()) + pending_size_, bytes.data(),
                    bytes.size());
        pending_size_ += bytes.size();
    }
    // Holding more than 65536 octets moves the entry to streaming; exactly 65536 is still written
    // whole.
    if (pending_size_ > whole_entry_limit) {
        start_streaming();
    }
}

void zip_writer::close_entry() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (!streaming_) {
        write_whole_entry();
        return;
    }
    streaming_ = false;
    // An empty finishing call lets the deflater end its stream.
    stream({}, true);
    auto& facts = entries_.back();
    facts.crc = crc_;
    facts.size = size_;
    facts.compressed_size = deflater_->produced();
    check_size(facts.compressed_size);
    // The descriptor keeps its signature and 32-bit sizes, since no entry passes check_size's
    // limit.
    output_.write(header_fields<16>{}
                      .u32(descriptor_signature)
                      .u32(facts.crc)
                      .u32(facts.compressed_size)
                      .u32(facts.size)
                      .bytes());
}

void zip_writer::write_whole_entry() {
    auto& facts = entries_.back();
    std::span<std::uint8_t const> const bytes{pending_.data(), pending_size_};
    facts.crc = crc_;
    facts.size = bytes.size();
    facts.method = zip_method_stored;
    facts.compressed_size = bytes.size();
    std::span<std::uint8_t const> stored = bytes;
    // An empty entry, or one whose octets look random, is stored without trying to deflate it.
    if (!bytes.empty() && !looks_random(bytes)) {
        auto const deflated = deflate_whole(bytes, compressed_);
        if (!deflated) {
            raise_compression_failure();
        }
        // Deflated output is kept only when strictly smaller: 100 octets deflating to 100 stay
        // stored.
        if (*deflated < bytes.size()) {
            facts.method = zip_method_deflated;
            facts.compressed_size = *deflated;
            stored = {compressed_.data(), *deflated};
        }
    }
    write_local_header(facts);
    output_.write(stored);
}

void zip_writer::start_streaming() {
    // The deflater is kept across entries and reset before each streamed one.
    if (!deflater_) {
        deflater_ = std::make_unique<streaming_deflater>();
    } else if (!deflater_->reset()) {
        raise_compression_failure();
    }
    auto& facts = entries_.back();
    facts.method = zip_method_deflated;
    facts.descriptor = true;
    // The header goes out before any data with the descriptor flag, so its checksum and sizes are
    // written as 0 and given by the descriptor at close_entry.
    write_local_header(facts);
    streaming_ = true;
    // The held octets are deflated first, then the buffer counts as empty; later writes go
    // straight to stream.
    stream({pending_.data(), pending_size_}, false);
    pending_size_ = 0;
}

void zip_writer::stream(std::span<std::uint8_t const> bytes, bool finish) {
    // A do-while, so a finishing call with no octets still reaches the deflater once; `finish` is
    // passed only with the last piece.
    do {
        auto const piece = bytes.first(std::min(bytes.size(), deflate_piece));
        bytes = bytes.subspan(piece.size());
        if (!deflater_->deflate(piece, finish && bytes.empty(), output_)) {
            raise_compression_failure();
        }
    } while (!bytes.empty());
}

void zip_writer::start_copy(zip_entry_facts& facts) {
    close_entry();
    check_size(output_.position());
    // A copied entry's sizes are known, so they must fit and are written in its header; the
    // descriptor flag is cleared.
    check_size(facts.compressed_size);
    check_size(facts.size);
    facts.offset = output_.position();
    facts.descriptor = false;
    write_local_header(facts);
}

void zip_writer::copy_entry(zip_entry_facts facts, std::span<std::uint8_t const> stored) {
    // The compressed size is taken from the stored octets given, not from the caller's facts.
    facts.compressed_size = stored.size();
    start_copy(facts);
    output_.write(stored);
    entries_.push_back(std::move(facts));
}

void zip_writer::copy_entry(zip_entry_facts facts, int source, std::int64_t data) {
    start_copy(facts);
    std::array<std::uint8_t, copy_chunk> chunk; // every byte is read before it is written
    // Cancellation is checked before each chunk; a read returning fewer octets than asked means
    // the source ended early and fails the copy.
    for (std::uint64_t done = 0; done < facts.compressed_size;) {
        utils::throw_if_cancelled();
        auto const size = static_cast<std::size_t>(
            std::min<std::uint64_t>(facts.compressed_size - done, copy_chunk));
        auto const part = std::span{chunk}.first(size);
        if (read_at(source, part, data + static_cast<std::int64_t>(done)) != size) {
            throw winapi_error{localisation::translate(error_creating_entry),
                               error_code::invalid_data};
        }
        output_.write(part);
        done += size;
    }
    // The facts join entries_ only after every stored octet has been written.
    entries_.push_back(std::move(facts));
}

void zip_writer::write_local_header(zip_entry_facts const& facts) {
    // With a descriptor the header's checksum and sizes are 0, as readers of the descriptor flag
    // expect.
    bool const later = facts.descriptor;
    output_.write(header_fields<30>{}
                      .u32(local_header_signature)
                      .u16(version_needed)
                      .u16(flags_of(facts))
                      .u16(facts.method)
                      .u32(facts.dos_time)
                      .u32(later ? 0 : facts.crc)
                      .u32(later ? 0 : facts.compressed_size)
                      .u32(later ? 0 : facts.size)
                      .u16(static_cast<std::uint16_t>(facts.name.size()))
                      .u16(0)
                      .bytes());
    output_.write(bytes_of(facts.name));
}

void zip_writer::finish() {
    close_entry();
    // The central directory begins where the last entry ends.
    std::uint64_t const directory = output_.position();
    for (auto const& facts : entries_) {
        output_.write(header_fields<46>{}
                          .u32(central_header_signature)
                          .u16(facts.made_by)
                          .u16(version_needed)
                          .u16(flags_of(facts))
                          .u16(facts.method)
                          .u32(facts.dos_time)
                          .u32(facts.crc)
                          .u32(facts.compressed_size)
                          .u32(facts.size)
                          .u16(static_cast<std::uint16_t>(facts.name.size()))
                          .u16(0) // extra field
                          .u16(0) // comment
                          .u16(0) // disk
                          .u16(0) // internal attributes
                          .u32(facts.external_attributes)
                          .u32(facts.offset)
                          .bytes());
        output_.write(bytes_of(facts.name));
    }
    std::uint64_t const directory_size = output_.position() - directory;
    // The directory's offset and the archive's end must both fit the end record's 32-bit fields.
    check_size(directory);
    check_size(output_.position());
    // The count goes into both the disk's and the archive's entry totals.
    auto const count = static_cast<std::uint16_t>(entries_.size());
    output_.write(header_fields<22>{}
                      .u32(end_record_signature)
                      .u16(0) // this disk
                      .u16(0) // the disk where the directory starts
                      .u16(count)
                      .u16(count)
                      .u32(directory_size)
                      .u32(directory)
                      .u16(0) // comment
                      .bytes());
    // After the output is closed, the held and deflated buffers are given back and the deflater
    // freed.
    output_.close();
    pending_.give_back();
    compressed_.give_back();
    deflater_.reset();
}

} // namespace talvora::data
