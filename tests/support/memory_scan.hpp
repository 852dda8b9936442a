#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Looking for secrets in the memory of the running process, where a core dump, a swapped
// page or a debugger would find them.
namespace talvora::testing {

// Bytes the test looks for, held only with every byte masked by a non-zero value, so that
// the test itself never keeps a copy of what it looks for.
class masked_bytes {
public:
    // `length` random letters.
    static masked_bytes random_letters(std::size_t length);
    // Hexadecimal digits, anything else (colons, spaces, line ends) skipped.
    static masked_bytes from_hex(std::string_view text);

    std::size_t size() const noexcept { return masked_.size(); }
    // Writes the bytes in the clear into `out`, which holds at least size() bytes.
    void reveal_into(std::span<char> out) const;
    // The same bytes without leading zero bytes.
    masked_bytes without_leading_zeros() const;
    masked_bytes first(std::size_t count) const;
    masked_bytes last(std::size_t count) const;
    masked_bytes reversed() const;

    // Whether `memory` holds the bytes at `position`.
    bool found_at(std::span<std::uint8_t const> memory, std::size_t position) const noexcept;
    std::uint8_t first_byte() const noexcept;

private:
    std::vector<std::uint8_t> masked_;
};

// How often each pattern occurs in the writable memory of this process that is in use:
// heap, stacks, data segments and anonymous mappings, which is what a core dump holds.
std::vector<std::size_t> occurrences_in_memory(std::span<masked_bytes const> patterns);

} // namespace talvora::testing
