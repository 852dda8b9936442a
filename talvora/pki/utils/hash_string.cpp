/*
 * Turns a document's digest into lower-case hex text and compares such text with what the user
 * typed, case aside; the comparison's verdict is given as a translated message.
 */
#include "talvora/pki/utils/hash_string.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/utils/document_hash.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message hashes_match{
    {.sorvane = 170}, L"The computed and the entered hashes match"};
constexpr localisation::catalogue_message hashes_differ{
    {.sorvane = 171}, L"The computed and the entered hashes do not match"};

// Folds only the ASCII letters A to Z, which is all that hex digits need; every other character is
// returned unchanged.
wchar_t ascii_lower(wchar_t ch) noexcept {
    return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}

} // namespace

std::wstring hash_string(csp const& context, hash_algorithm algorithm,
                         std::filesystem::path const& document) {
    octet_buffer const digest = value(hash_document(context, algorithm, document));
    return utils::utf8_to_wide(utils::to_hex_lower(digest.span()));
}

// std::ranges::equal also requires equal lengths, so "AB12" matches "ab12" but "ab1" never matches
// "ab12"; two empty strings match.
bool hash_strings_match(std::wstring_view computed, std::wstring_view entered) noexcept {
    return std::ranges::equal(
        computed, entered, [](wchar_t a, wchar_t b) { return ascii_lower(a) == ascii_lower(b); });
}

std::wstring hash_comparison_text(bool match) {
    return localisation::translate(match ? hashes_match : hashes_differ);
}

} // namespace talvora::pki
