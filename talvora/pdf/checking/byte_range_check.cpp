/*
 * Decides whether a signature field's /ByteRange covers the whole file except exactly its
 * /Contents string. check_byte_range reads the four numbers, then checks in order that the first
 * range starts at 0, that the second starts after it and fits the file, that /Contents is present
 * and not too long, that the gap between the ranges is that string's hexadecimal form following
 * the /Contents key, and that the second range ends at an %%EOF marker. The first failed check
 * sets the translated problem text, and fields learned before it stay in the verdict.
 */
#include "talvora/pdf/checking/byte_range_check.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/pdf/octet_classes.hpp"
#include "talvora/utils/hex.hpp"

#include <algorithm>

namespace talvora::pdf::checking {
namespace {

constexpr localisation::catalogue_message not_four_numbers{
    localisation::uncatalogued, L"The /ByteRange is not four non-negative integers."};
constexpr localisation::catalogue_message not_from_start{
    localisation::uncatalogued, L"The first byte range does not start at the file's first byte."};
constexpr localisation::catalogue_message out_of_order{
    localisation::uncatalogued, L"The second byte range does not start after the first one."};
constexpr localisation::catalogue_message beyond_file{
    localisation::uncatalogued, L"The byte ranges reach beyond the end of the file."};
constexpr localisation::catalogue_message no_contents{
    localisation::uncatalogued, L"The signature dictionary has no /Contents string."};
constexpr localisation::catalogue_message contents_too_long{
    localisation::uncatalogued, L"The signature is longer than signatures that are checked."};
constexpr localisation::catalogue_message gap_not_contents{
    localisation::uncatalogued,
    L"The bytes between the byte ranges are not the signature's /Contents string."};
constexpr localisation::catalogue_message not_at_end_marker{
    localisation::uncatalogued,
    L"The second byte range does not end at an end-of-file marker (%%EOF)."};

constexpr std::string_view contents_key = "/Contents";
constexpr std::string_view end_marker = "%%EOF";

// Only an array of exactly four non-negative integers qualifies; one negative or non-integer item
// rejects the whole range.
std::optional<std::array<std::uint64_t, 4>> four_integers(pdf_value const* range) {
    if (range == nullptr || range->kind != pdf_value::type::array || range->items.size() != 4) {
        return std::nullopt;
    }
    std::array<std::uint64_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto const value = range->items[i].as_integer();
        if (!value || *value < 0) {
            return std::nullopt;
        }
        values[i] = static_cast<std::uint64_t>(*value);
    }
    return values;
}

bool is_white(char c) {
    return parsing::octet::is_white_space(static_cast<std::uint8_t>(c));
}

// Whether [begin, end) of the file is "<" hexadecimal digits ">" that decode to `contents`,
// directly preceded (white space aside) by the key /Contents, inside the dictionary's object.
bool gap_is_contents(byte_source const& source, std::uint64_t begin, std::uint64_t end,
                     signature_field const& field, std::string const& contents) {
    // The gap must lie inside the signature dictionary's object, which also keeps begin -
    // object_begin below from going negative.
    if (begin < field.object_begin || end > field.object_end) {
        return false;
    }
    std::string const gap = source.read_range(begin, end - begin);
    if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>') {
        return false;
    }
    // The gap needs two hex digits per byte plus the two angle brackets, so a 3-byte signature
    // needs an 8-byte gap; white space or padding inside the string is refused.
    if (gap.size() != 2 * contents.size() + 2) {
        return false;
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        int const high = utils::hex_digit_value(gap[1 + 2 * i]);
        int const low = utils::hex_digit_value(gap[2 + 2 * i]);
        // Each pair decodes high nibble first, so "4a" gives 4 << 4 | 10 = 74; a non-digit gives a
        // negative value and fails.
        if (high < 0 || low < 0 || static_cast<char>(high << 4 | low) != contents[i]) {
            return false;
        }
    }
    // The key is searched in at most 256 bytes before the gap, never before the object start,
    // after trailing white space is stripped.
    std::uint64_t const lead = std::min<std::uint64_t>(begin - field.object_begin, 256);
    std::string before = source.read_range(begin - lead, lead);
    while (!before.empty() && is_white(before.back())) {
        before.pop_back();
    }
    return before.ends_with(contents_key);
}

// Whether the file's bytes before `end` are an end-of-file marker, white space aside.
bool ends_at_marker(byte_source const& source, std::uint64_t end) {
    // Up to 64 bytes before `end` are read, fewer near the file start, and trailing white space is
    // dropped before looking for the marker.
    std::uint64_t const lead = std::min<std::uint64_t>(end, 64);
    std::string tail = source.read_range(end - lead, lead);
    while (!tail.empty() && is_white(tail.back())) {
        tail.pop_back();
    }
    return tail.ends_with(end_marker);
}

// The verdict keeps whatever was filled in before the refusing check.
byte_range_verdict refused(byte_range_verdict verdict, localisation::catalogue_message const& why) {
    verdict.problem = localisation::translate(why);
    return verdict;
}

} // namespace

byte_range_verdict check_byte_range(byte_source const& source, signature_field const& field) {
    byte_range_verdict verdict;
    verdict.values = four_integers(field.dictionary.find("ByteRange"));
    if (!verdict.values) {
        return refused(std::move(verdict), not_four_numbers);
    }
    auto const [start, first_length, second_start, second_length] = *verdict.values;
    if (start != 0) {
        return refused(std::move(verdict), not_from_start);
    }
    // With the first range starting at 0, it ends at first_length; a second range starting there
    // or earlier leaves no gap for the signature.
    if (second_start <= first_length) {
        return refused(std::move(verdict), out_of_order);
    }
    std::uint64_t const size = source.size();
    // Testing second_start against size first keeps size - second_start from going negative: with
    // size 1000 and start 900, a length of 100 passes and covers to 1000, while 101 is refused.
    if (second_start > size || second_length > size - second_start) {
        return refused(std::move(verdict), beyond_file);
    }
    verdict.covered_end = second_start + second_length;
    pdf_value const* const contents = field.dictionary.find("Contents");
    if (contents == nullptr || contents->kind != pdf_value::type::string) {
        return refused(std::move(verdict), no_contents);
    }
    // max_signature_size bounds the decoded signature bytes before the gap is read and compared.
    if (contents->text.size() > max_signature_size) {
        return refused(std::move(verdict), contents_too_long);
    }
    verdict.contents = contents->text;
    // The gap runs from the first range's end to the second range's start.
    if (!gap_is_contents(source, first_length, second_start, field, contents->text)) {
        return refused(std::move(verdict), gap_not_contents);
    }
    if (!ends_at_marker(source, verdict.covered_end)) {
        return refused(std::move(verdict), not_at_end_marker);
    }
    verdict.sound = true;
    return verdict;
}

} // namespace talvora::pdf::checking
