// The signature fields of a form: their names as text, the fields that hold a signature
// under kids and inherited types; and a hostile form whose fields alternate between two
// large object streams, refused once the reader has decoded more object stream data than it
// allows, instead of decoding the same streams again for every field.

#include "../pdf_fixture.hpp"
#include "talvora/pdf/checking/pdf_verification.hpp"
#include "talvora/pdf/limits.hpp"

#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvora::pdf::checking {
namespace {

// Each object stream decodes to 8 MiB, so decoding one for each of the 40 fields would come to 320
// MiB; the static_assert below requires that to exceed limits.decoded_object_streams.
constexpr std::size_t stream_size = 8 << 20;
// Fields are numbered 10 to 49, above objects 1 to 6 (catalog, pages, page, the two object streams
// and the cross-reference stream).
constexpr int first_field = 10;
constexpr int fields = 40;

// Compresses at level 9 into a buffer of compressBound bytes, then shrinks the string to the size
// compress2 reports it wrote.
std::string deflated(std::string const& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<Bytef const*>(data.data()), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// An object stream holding the fields numbered `first`, `first` + 2, ..., padded with white
// space to stream_size bytes.
std::string object_stream(int first) {
    // The directory holds pairs of "number offset", with each offset counted from the start of the
    // objects part; /First gives that start as directory.size().
    std::string directory;
    std::string objects;
    for (int number = first; number < first_field + fields; number += 2) {
        // For first = 10, the pairs begin "10 0 12 18": "<</FT/Tx/T(f10)>> " is 18 octets, so
        // field 12 starts at offset 18.
        directory += std::to_string(number) + " " + std::to_string(objects.size()) + " ";
        objects += "<</FT/Tx/T(f" + std::to_string(number) + ")>> ";
    }
    std::string data = directory + objects;
    // The padding comes after every object, so the offsets stay right while the decoded size
    // reaches 8 MiB; the white space deflates to little.
    data.resize(stream_size, ' ');
    std::string const packed = deflated(data);
    // /N is fields / 2 = 20 because each stream holds every second field: first = 10 gives 10, 12,
    // ..., 48 and first = 11 gives 11, 13, ..., 49.
    return "<</Type/ObjStm/N " + std::to_string(fields / 2) + "/First " +
           std::to_string(directory.size()) + "/Filter/FlateDecode/Length " +
           std::to_string(packed.size()) + ">>stream\n" + packed + "\nendstream";
}

// Field 4 has a hexadecimal UTF-16 name, lists itself among its kids and has no /V. Kid 5 inherits
// /FT/Sig from it and has a literal name with escaped parentheses and the octet \341. Field 6 has
// no value and field 7 is a text field, so only kid 5 is reported.
TEST(signature_fields, are_found_under_their_parents_with_their_names_as_text) {
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[4 0 R 6 0 R 7 0 R]>>>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>")
        .object(4, "<</FT/Sig/T<FEFF00500065006C0065>/Kids[5 0 R 4 0 R]>>")
        .object(5, "<</T(Podpis \\(\\341\\))/V 8 0 R/Parent 4 0 R>>")
        .object(6, "<</FT/Sig/T(empty)>>")
        .object(7, "<</FT/Tx/T(text)/V(not a signature)>>")
        .object(8, "<</Type/Sig/Contents<00>/ByteRange[0 1 2 3]>>");
    // Object 0 is written as the free head of the table; /Size 9 covers objects 0 to 8.
    file.xref_table({0, 1, 2, 3, 4, 5, 6, 7, 8}, "/Size 9/Root 1 0 R");
    memory_source const source{
        std::span{reinterpret_cast<std::uint8_t const*>(file.bytes().data()), file.bytes().size()}};
    auto const verification = verify_pdf_signatures(source);
    ASSERT_TRUE(verification.structure.valid);
    ASSERT_EQ(verification.signatures.size(), 1u);
    // The full name joins parent and kid with a period. The octet \341 (0xE1) comes out as UTF-8
    // C3 A1, and the escaped parentheses come out as plain ones.
    EXPECT_EQ(verification.signatures[0].field_name, "Pele.Podpis (\xC3\xA1)");
    // The form structure is valid, but the signature dictionary with /Contents <00> and /ByteRange
    // [0 1 2 3] is not a valid signature.
    EXPECT_FALSE(verification.signatures[0].signature->valid);
}

TEST(signature_fields, alternating_between_large_object_streams_are_refused) {
    std::string field_list;
    for (int number = first_field; number < first_field + fields; ++number) {
        field_list += std::to_string(number) + " 0 R ";
    }
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[" + field_list + "]>>>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>")
        .object(4, object_stream(first_field))
        .object(5, object_stream(first_field + 1));
    // Recorded before object 6 is written, so /XRefStm points at the start of the cross-reference
    // stream object.
    std::size_t const stream_at = file.size();
    std::string rows;
    for (int number = first_field; number < first_field + fields; ++number) {
        // Even fields sit in object 4 and odd ones in object 5, so reading the fields in order
        // switches stream at every field. For example, field 13 is held by object 5 at index (13 −
        // 10) / 2 = 1, after field 11.
        int const holder = number % 2 == 0 ? 4 : 5;
        int const index = (number - first_field) / 2;
        // Each row is type 2 (compressed object), then the holder as a two-octet big-endian number
        // with a zero high octet, then the index, matching /W[1 2 1].
        rows += std::string{'\x02', '\0', static_cast<char>(holder), static_cast<char>(index)};
    }
    // /Index[10 40] makes the 40 rows cover objects 10 to 49; /Size is 50.
    file.object(6, "<</Type/XRef/Size " + std::to_string(first_field + fields) +
                       "/W[1 2 1]/Index[" + std::to_string(first_field) + " " +
                       std::to_string(fields) + "]/Length " + std::to_string(rows.size()) +
                       ">>stream\n" + rows + "\nendstream");
    // The classic table lists only objects 0 to 6, so the fields can be found only through the
    // stream that /XRefStm names.
    file.xref_table({0, 1, 2, 3, 4, 5, 6}, "/Size " + std::to_string(first_field + fields) +
                                               "/Root 1 0 R/XRefStm " + std::to_string(stream_at));
    static_assert(fields * stream_size > limits.decoded_object_streams);

    memory_source const source{
        std::span{reinterpret_cast<std::uint8_t const*>(file.bytes().data()), file.bytes().size()}};
    auto const verification = verify_pdf_signatures(source);
    EXPECT_FALSE(verification.structure.valid);
    // The detail is a wide string, hence the L prefix.
    EXPECT_THAT(verification.structure.detail, ::testing::HasSubstr(L"More object stream data"));
}

} // namespace
} // namespace talvora::pdf::checking
