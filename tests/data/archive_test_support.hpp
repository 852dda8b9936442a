/*
 * Helpers shared by the archive tests: byte views of strings, a one-call committed update, a full
 * read-back of an archive as name and content pairs, and a listing of stray files in a folder.
 * add_entries and entries_of drive the same archive and archive_input classes under test, so a
 * test can write and read back with one call each.
 */
#pragma once

#include "support/raised_by.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/error/exceptions.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data::archive_testing {

// A view over the string's own bytes, with no copy: the string must outlive the span.
inline std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

inline std::string text_of(octet_buffer const& bytes) {
    return std::string{bytes.as_chars()};
}

using named_content = std::pair<std::wstring, std::string>;

// Writes one archive update with the given entries and commits it.
inline void add_entries(std::filesystem::path const& path,
                        std::vector<named_content> const& entries, bool update = true) {
    archive target{path, update};
    for (auto const& [name, content] : entries) {
        target.create_entry(name).write(bytes_of(content));
    }
    target.commit();
}

// Every entry of an archive, in order, as our reader sees it.
inline std::vector<named_content> entries_of(std::filesystem::path const& path) {
    std::vector<named_content> entries;
    archive_input input{path};
    while (input.next_entry()) {
        // read_all reads the whole current entry, so each entry is read in full before next_entry
        // moves on.
        entries.emplace_back(input.entry().name, text_of(input.read_all()));
    }
    return entries;
}

// The files in a folder other than `except`.
inline std::vector<std::string> other_files(std::filesystem::path const& folder,
                                            std::vector<std::string> const& except) {
    std::vector<std::string> names;
    // The order follows the directory iterator, which is unspecified; the tests compare against an
    // empty list, where order does not matter.
    for (auto const& item : std::filesystem::directory_iterator{folder}) {
        auto name = item.path().filename().string();
        if (std::find(except.begin(), except.end(), name) == except.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

using testing::raised_by;

} // namespace talvora::data::archive_testing
