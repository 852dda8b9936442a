/*
 * Matches an entry name against the expected name from its end, in one pass, and takes any owner
 * from before the dot that precedes that ending.
 */
#include "talvora/data/archive_entry_matcher.hpp"

#include <algorithm>

namespace talvora::data {

std::optional<std::wstring> archive_entry_matcher::owner_of(std::wstring_view entry_name) const {
    std::size_t const length = expected_name_.size();
    if (entry_name.size() < length) {
        return std::nullopt;
    }
    std::size_t const ending = entry_name.size() - length;
    bool const ends_in_expected = std::equal(
        expected_name_.begin(), expected_name_.end(), entry_name.begin() + ending,
        [](wchar_t expected, wchar_t actual) { return expected == L'.' || expected == actual; });
    if (!ends_in_expected) {
        return std::nullopt;
    }
    // An owner needs a dot and at least one character before it: "alice.report.pdf.tvasig" against
    // the 17-character "report.pdf.tvasig" gives ending 6 and owner "alice", while
    // ".report.pdf.tvasig" gives ending 1 and no owner.
    if (ending >= 2 && entry_name[ending - 1] == L'.') {
        return std::wstring{entry_name.substr(0, ending - 1)};
    }
    return std::wstring{};
}

} // namespace talvora::data
