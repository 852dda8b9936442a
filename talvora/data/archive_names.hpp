#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvora::data {

// Where a document's evidence lives and how its entries are named.

inline constexpr std::wstring_view archive_extension = L".talvora";
inline constexpr std::wstring_view hash_extension = L".tvahsh";
inline constexpr std::wstring_view signature_extension = L".tvasig";
inline constexpr std::wstring_view pkcs1_signature_extension = L".tvap1s";
inline constexpr std::wstring_view certificate_extension = L".cer";
inline constexpr std::wstring_view timestamp_extension = L".tvatsp";
inline constexpr std::wstring_view signature_timestamp_extension = L".tvasigtsp";

// The archive beside a document: its full path with ".talvora" appended.
std::filesystem::path archive_path_for(std::filesystem::path const& document);

// The document an archive belongs to: the archive's path without ".talvora".
std::filesystem::path document_of_archive(std::filesystem::path const& archive);

// The document's file name with its extension, without folders. File names that are not
// UTF-8 fail with "Error converting UTF-8 string".
std::wstring document_name(std::filesystem::path const& document);

// owner + "." + document name + extension, the name of a document's entry.
std::wstring entry_name(std::wstring_view owner, std::wstring_view document_name,
                        std::wstring_view extension);

// The owner of hash entries: the user's name from the environment. USERNAME is asked
// first, then USER (the variable that Linux sessions set); empty when neither is set.
std::wstring hash_owner();

} // namespace talvora::data
