#pragma once

#include "talvora/pki/csp.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace talvora::pki {

// The hash of a document's bytes as text: two lower-case hexadecimal digits per byte, high
// digit first. For the hashes the user compares by eye (MD5 or SHA-1).
std::wstring hash_string(csp const& context, hash_algorithm algorithm,
                         std::filesystem::path const& document);

// Whether a computed hash string and one the user entered are the same, letter case aside.
bool hash_strings_match(std::wstring_view computed, std::wstring_view entered) noexcept;

// "The computed and the entered hashes match" or "... do not match".
std::wstring hash_comparison_text(bool match);

} // namespace talvora::pki
