#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <cstdint>
#include <string>

namespace talvora::pdf {

// Raises the damage of an object that does not end within limits.object_size or the file.
[[noreturn]] void raise_unending_object(std::uint64_t offset);

// Runs `parse` on an object_parser over the file from `offset`, with a window that grows
// until the object fits. Returns what `parse` returns.
template <typename Parse>
auto parse_at(byte_source const& source, std::uint64_t offset, Parse&& parse) {
    for (std::size_t window = 4096;; window *= 4) {
        std::string const bytes = source.read_range(offset, window);
        object_parser parser{bytes, offset};
        try {
            return parse(parser);
        } catch (truncated_input const&) {
            if (bytes.size() < window || window >= limits.object_size) {
                raise_unending_object(offset);
            }
        }
    }
}

} // namespace talvora::pdf
