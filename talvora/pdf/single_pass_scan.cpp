/*
 * Reads a byte source in buffered chunks and feeds them, with their positions, to a lexer driving
 * a document scanner, which yields the facts an update is based on.
 */
#include "talvora/pdf/single_pass_scan.hpp"

#include "talvora/pdf/limits.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <vector>

namespace talvora::pdf {

void scan_range(byte_source const& source, std::uint64_t begin, std::uint64_t end,
                parsing::document_scanner& scanner) {
    parsing::octet::octet_lexer lexer{scanner};
    std::vector<std::uint8_t> buffer(limits.scan_buffer);
    std::uint64_t position = begin;
    while (position < end) {
        // Checked once per chunk, so a long scan can be cancelled between reads.
        utils::throw_if_cancelled();
        std::size_t const wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - position));
        std::size_t const got = source.read_at(position, {buffer.data(), wanted});
        // A read that returns nothing ends the scan early, as at the end of the data; finish still
        // runs with the position reached.
        if (got == 0) {
            break;
        }
        lexer.feed({buffer.data(), got}, position);
        position += got;
    }
    lexer.finish(position);
}

pdf_update_basis scan_single_pass(byte_source const& source) {
    parsing::document_scanner scanner{source};
    scan_range(source, 0, source.size(), scanner);
    return scanner.basis();
}

} // namespace talvora::pdf
