#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvora::data {

// Decides which entries of an archive belong to a document, and whose they are.
//
// The expected name is the document's name followed by the entry's extension
// ("report.pdf.tvasig"). An entry belongs when its name is the expected name, optionally
// preceded by an owner and a dot ("alice.report.pdf.tvasig"). The test is the extended
// regular expression "((.+)\.)?" followed by the expected name, searched anywhere in the
// entry name and case-sensitively; the owner is what the inner group matched, or empty.
// The dots of the expected name match any character ("report.pdf" also accepts
// "reportXpdf"); its other characters stand for themselves, so that names with brackets,
// plus signs and the like find their entries. The match must reach the end of the entry
// name, so that ".tvasig" does not take ".tvasigtsp" entries.
class archive_entry_matcher {
public:
    explicit archive_entry_matcher(std::wstring_view expected_name);
    archive_entry_matcher(archive_entry_matcher const&) = delete;
    archive_entry_matcher& operator=(archive_entry_matcher const&) = delete;
    archive_entry_matcher(archive_entry_matcher&&) noexcept;
    archive_entry_matcher& operator=(archive_entry_matcher&&) noexcept;
    ~archive_entry_matcher();

    // The owner of a matching entry; nothing when the entry does not belong.
    std::optional<std::wstring> owner_of(std::wstring_view entry_name) const;

private:
    struct expression;
    std::unique_ptr<expression> expression_;
};

// The expression for an expected name, as text.
std::wstring entry_expression(std::wstring_view expected_name);

} // namespace talvora::data
