/*
 * Reads a stream object's header and locates its data. A first parse_at reads "N G obj", the
 * dictionary, the stream keyword and one end of line. /Length, either direct or through the
 * resolver, then fixes the data's extent, and a second parse_at must find endstream right after
 * it.
 */
#include "talvora/pdf/stream_object.hpp"

#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/parse_window.hpp"

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message not_a_stream{localisation::uncatalogued,
                                                       L"A stream object was expected here"};
constexpr localisation::catalogue_message bad_length{localisation::uncatalogued,
                                                     L"A stream without a usable /Length"};
constexpr localisation::catalogue_message wrong_length{
    localisation::uncatalogued, L"A stream whose data does not end where /Length says"};

} // namespace

stream_object read_stream_object(byte_source const& source, std::uint64_t offset,
                                 length_resolver const& resolve) {
    stream_object stream;
    // The parser's position is relative to `offset`, so adding it gives data_offset as an absolute
    // file position.
    stream.data_offset = parse_at(source, offset, [&](object_parser& parser) {
        stream.id = parser.object_header();
        stream.dictionary = parser.value();
        if (stream.dictionary.kind != pdf_value::type::dictionary || !parser.keyword("stream")) {
            raise_damaged(not_a_stream, offset);
        }
        parser.skip_end_of_line();
        return offset + parser.position();
    });
    pdf_value const* const length = stream.dictionary.find("Length");
    // -1 marks that no usable length was found: /Length is absent, is neither an integer nor a
    // reference, or is a reference with no resolver.
    std::int64_t value = -1;
    if (length != nullptr && length->kind == pdf_value::type::integer) {
        value = length->integer;
    } else if (length != nullptr && length->kind == pdf_value::type::reference && resolve) {
        value = resolve(length->reference);
    }
    // Comparing against size minus data_offset, rather than adding the length, keeps a huge
    // /Length from wrapping the sum.
    if (value < 0 || static_cast<std::uint64_t>(value) > source.size() - stream.data_offset) {
        raise_damaged(bad_length, offset);
    }
    stream.length = static_cast<std::uint64_t>(value);
    bool const ends = parse_at(source, stream.data_offset + stream.length,
                               [](object_parser& parser) { return parser.keyword("endstream"); });
    if (!ends) {
        raise_damaged(wrong_length, stream.data_offset + stream.length);
    }
    return stream;
}

} // namespace talvora::pdf
