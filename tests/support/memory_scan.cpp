/*
 * Counts how often each of a set of byte patterns appears in this process's own readable and
 * writable memory, while holding the patterns only in XOR-masked form. occurrences_in_memory lists
 * the rw mappings from /proc/self/maps and narrows each one to its resident pages with mincore. It
 * copies them in 1 MiB chunks through process_vm_readv, so unreadable pages come back as zeros
 * instead of faulting. Each chunk is scanned with memchr for a pattern's first byte, then checked
 * with a masked comparison. masked_bytes stores byte i as its value XOR mask_at(i), so every
 * operation that moves a byte to a new index must re-mask it.
 */
#include "support/memory_scan.hpp"

#include "talvora/utils/hex.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace talvora::testing {
namespace {

// Bit 7 is always set, so the mask is non-zero for every index and no byte is stored as itself;
// index 0 gives 0x80 | 11 = 0x8B, and index 1 gives 0x80 | 48 = 0xB0.
std::uint8_t mask_at(std::size_t index) noexcept {
    return static_cast<std::uint8_t>(0x80u | ((index * 37u + 11u) & 0x7Fu));
}

struct region {
    std::uintptr_t start;
    std::uintptr_t end;
};

// Reservations of the sanitizers' shadow memory span terabytes and hold no data.
constexpr std::uintptr_t largest_scanned_region = std::uintptr_t{1} << 30;

// Each maps line begins with "start-end perms". Only entries whose permissions start with "rw" and
// whose size is at most largest_scanned_region are kept. Lines with no dash in the first field are
// skipped.
std::vector<region> writable_regions() {
    std::ifstream maps{"/proc/self/maps"};
    std::vector<region> found;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields{line};
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        auto const dash = range.find('-');
        if (dash == std::string::npos || permissions.size() < 2 || permissions[0] != 'r' ||
            permissions[1] != 'w') {
            continue;
        }
        // Both bounds are hexadecimal; stoull throws on a field it cannot convert.
        region const r{std::stoull(range.substr(0, dash), nullptr, 16),
                       std::stoull(range.substr(dash + 1), nullptr, 16)};
        if (r.end - r.start <= largest_scanned_region) {
            found.push_back(r);
        }
    }
    return found;
}

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The runs of pages of a region that hold data; pages never touched are left out, which
// also keeps reading them from filling them in.
std::vector<region> resident_runs(region const& r) {
    std::size_t const page = page_size();
    // Holds one mincore status byte per page, rounded up; with 4096-byte pages, an 8192-byte
    // region gives two entries.
    std::vector<unsigned char> resident((r.end - r.start + page - 1) / page);
    // If mincore fails, the whole region is returned as one run and scanned in full.
    if (::mincore(reinterpret_cast<void*>(r.start), r.end - r.start, resident.data()) != 0) {
        return {r};
    }
    std::vector<region> runs;
    for (std::size_t i = 0; i < resident.size(); ++i) {
        // Only the low bit of each status byte marks a resident page.
        if ((resident[i] & 1u) == 0) {
            continue;
        }
        std::uintptr_t const start = r.start + i * page;
        // A resident page directly after the last run extends that run, and a gap starts a new
        // one, so resident pages 0, 1 and 3 give two runs.
        if (!runs.empty() && runs.back().end == start) {
            runs.back().end += page;
        } else {
            runs.push_back({start, start + page});
        }
    }
    return runs;
}

// Copies what can be read of [address, address + out.size()) into `out`; unreadable pages
// read as zeros.
void copy_memory(std::uintptr_t address, std::span<std::uint8_t> out) {
    // process_vm_readv on the process's own pid reads through the kernel, so an unreadable address
    // makes the call fail instead of raising a signal. A partial read advances done, and the next
    // call resumes from there.
    std::size_t done = 0;
    while (done < out.size()) {
        iovec local{out.data() + done, out.size() - done};
        iovec remote{reinterpret_cast<void*>(address + done), out.size() - done};
        ssize_t const got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        // When nothing could be read, up to one page of the output is zeroed and stepped over,
        // which keeps the loop advancing until it ends.
        std::size_t const skip = std::min(page_size(), out.size() - done);
        std::memset(out.data() + done, 0, skip);
        done += skip;
    }
}

// memchr jumps to each occurrence of the pattern's first clear byte, and found_at checks the rest
// in place. The search resumes one byte past each candidate, so overlapping copies are each
// counted.
void count_in(std::span<std::uint8_t const> window, masked_bytes const& pattern,
              std::size_t& count) {
    auto const* const end = window.data() + window.size();
    for (auto const* hit = window.data();
         (hit = static_cast<std::uint8_t const*>(std::memchr(
              hit, pattern.first_byte(), static_cast<std::size_t>(end - hit)))) != nullptr;
         ++hit) {
        if (pattern.found_at(window, static_cast<std::size_t>(hit - window.data()))) {
            ++count;
        }
    }
}

} // namespace

// Letters 'a' to 'z' are drawn from an mt19937 seeded once per call by random_device, and each is
// masked at its own index as it is appended.
masked_bytes masked_bytes::random_letters(std::size_t length) {
    std::random_device seed;
    std::mt19937 generator{seed()};
    std::uniform_int_distribution<int> letter{0, 25};
    masked_bytes bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.masked_.push_back(static_cast<std::uint8_t>(('a' + letter(generator)) ^ mask_at(i)));
    }
    return bytes;
}

// Pairs hexadecimal digits into bytes in order, holding the first digit of a pair in high, where
// -1 means none is pending. A skipped separator may even fall between the two digits of one byte,
// so "0a:1B" and "0 a1b" both give 0x0A, 0x1B.
masked_bytes masked_bytes::from_hex(std::string_view text) {
    masked_bytes bytes;
    int high = -1;
    for (char const c : text) {
        int const digit = utils::hex_digit_value(c);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        bytes.masked_.push_back(
            static_cast<std::uint8_t>(((high << 4) | digit) ^ mask_at(bytes.masked_.size())));
        high = -1;
    }
    // A digit still waiting in high means the digit count was odd, and it is rejected rather than
    // dropped.
    if (high >= 0) {
        throw std::invalid_argument{"an odd number of hexadecimal digits"};
    }
    return bytes;
}

// Unmasks index by index. std::span's operator[] does no bounds check, so out must hold at least
// size() bytes.
void masked_bytes::reveal_into(std::span<char> out) const {
    for (std::size_t i = 0; i < masked_.size(); ++i) {
        out[i] = static_cast<char>(masked_[i] ^ mask_at(i));
    }
}

masked_bytes masked_bytes::without_leading_zeros() const {
    std::size_t zeros = 0;
    // Each leading byte is unmasked only to compare it with zero. For 00 00 12, zeros becomes 2,
    // and last(1) keeps the 12, re-masked for index 0.
    while (zeros < masked_.size() && (masked_[zeros] ^ mask_at(zeros)) == 0) {
        ++zeros;
    }
    return last(masked_.size() - zeros);
}

masked_bytes masked_bytes::first(std::size_t count) const {
    masked_bytes part;
    // A prefix keeps every byte at its index, so the masked bytes are copied unchanged.
    part.masked_.assign(masked_.begin(), masked_.begin() + static_cast<std::ptrdiff_t>(count));
    return part;
}

masked_bytes masked_bytes::last(std::size_t count) const {
    masked_bytes part;
    // Each kept byte moves from index from + i to index i, so its old mask is removed and the new
    // one applied in one expression; with size 5 and count 2, bytes 3 and 4 become bytes 0 and 1.
    std::size_t const from = masked_.size() - count;
    for (std::size_t i = 0; i < count; ++i) {
        part.masked_.push_back(
            static_cast<std::uint8_t>(masked_[from + i] ^ mask_at(from + i) ^ mask_at(i)));
    }
    return part;
}

masked_bytes masked_bytes::reversed() const {
    masked_bytes turned;
    std::size_t const n = masked_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Byte n-1-i moves to index i and is re-masked in the same way as in last.
        turned.masked_.push_back(
            static_cast<std::uint8_t>(masked_[n - 1 - i] ^ mask_at(n - 1 - i) ^ mask_at(i)));
    }
    return turned;
}

std::uint8_t masked_bytes::first_byte() const noexcept {
    return static_cast<std::uint8_t>(masked_[0] ^ mask_at(0));
}

bool masked_bytes::found_at(std::span<std::uint8_t const> memory,
                            std::size_t position) const noexcept {
    // A copy that would run past the end of memory is not a match here; the window overlap in
    // occurrences_in_memory lets the next window see it whole.
    if (position + masked_.size() > memory.size()) {
        return false;
    }
    for (std::size_t i = 0; i < masked_.size(); ++i) {
        // The memory byte is masked, rather than the pattern byte unmasked, so this comparison
        // never forms a clear pattern byte from masked_.
        if ((memory[position + i] ^ mask_at(i)) != masked_[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::size_t> occurrences_in_memory(std::span<masked_bytes const> patterns) {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    // Starting at 1 keeps longest - 1 from wrapping around when patterns is empty or holds only
    // empty patterns.
    std::size_t longest = 1;
    for (auto const& pattern : patterns) {
        longest = std::max(longest, pattern.size());
    }
    // Each window starts with the last bytes of the one before, so that a copy lying across
    // two windows is seen; a copy needs at least one byte of the new part to be counted, so
    // none is counted twice.
    std::size_t const overlap = longest - 1;
    // The carried overlap sits in front of each chunk in one buffer, so every window is
    // contiguous.
    std::vector<std::uint8_t> buffer(overlap + chunk);
    std::vector<std::size_t> counts(patterns.size());
    for (auto const& r : writable_regions()) {
        for (auto const& run : resident_runs(r)) {
            // Runs are not adjacent in memory, so nothing is carried from one run into the next.
            std::size_t carried = 0;
            for (std::uintptr_t address = run.start; address < run.end; address += chunk) {
                std::size_t const size = std::min<std::uintptr_t>(chunk, run.end - address);
                copy_memory(address, {buffer.data() + carried, size});
                std::span<std::uint8_t const> const window{buffer.data(), carried + size};
                for (std::size_t i = 0; i < patterns.size(); ++i) {
                    // Each pattern sees only the last size() - 1 carried bytes. With an overlap of
                    // 7 and a 3-byte pattern, skip is 5, so any match starts at most 2 bytes
                    // before the new data and reaches into it.
                    auto const skip = carried - std::min(carried, patterns[i].size() - 1);
                    count_in(window.subspan(skip), patterns[i], counts[i]);
                }
                // The tail of this window becomes the head of the next; a window shorter than
                // overlap carries all of itself.
                carried = std::min(overlap, window.size());
                std::memmove(buffer.data(), window.data() + window.size() - carried, carried);
            }
        }
    }
    return counts;
}

} // namespace talvora::testing
