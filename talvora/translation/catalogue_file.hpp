#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace talvora::translation {

// The translations of one language: English text as the code writes it → translation.
using catalogue = std::map<std::wstring, std::wstring, std::less<>>;

// A catalogue file (LANGUAGE.tvaloc) larger than this is not read.
inline constexpr std::size_t max_catalogue_file_size = 16 * 1024 * 1024;

// Adds the pairs of a catalogue file's UTF-8 text. CR, LF and the double quote separate
// tokens and empty tokens are skipped; the tokens alternate between an English text and its
// translation. A text that comes again replaces the earlier translation; a last text
// without a translation is left out. Nothing is skipped at the start, so a byte-order mark
// belongs to the first English text.
void add_catalogue_pairs(std::string_view file_text, catalogue& into);

// The bytes of a catalogue file; nothing when it is missing, is not a regular file, is
// larger than max_catalogue_file_size or cannot be read. Never raises: a catalogue that
// cannot be read is simply not there.
std::optional<std::string> read_catalogue_file(std::filesystem::path const& path);

} // namespace talvora::translation
