#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvora::data {

// Decides which entries of an archive belong to a document, and whose they are.
//
// The expected name is the document's name followed by the entry's extension
// ("report.pdf.tvasig"). An entry belongs when its name is the expected name, optionally
// preceded by an owner and a dot ("alice.report.pdf.tvasig"). This is the rule of the
// extended regular expression "((.+)\.)?" followed by the expected name and "$", searched
// anywhere in the entry name and case-sensitively, with the owner what the inner group
// matched, or empty:
// - the name must end in the expected name, whose dots match any character ("report.pdf"
//   also accepts "reportXpdf") and whose other characters stand for themselves;
// - the owner is everything before the dot that precedes that ending, when there is such a
//   dot and something before it; otherwise it is empty ("alice.data.txt.tvahsh" belongs to
//   "a.txt", without owner).
// The match reaches the end of the entry name, so that ".tvasig" does not take ".tvasigtsp"
// entries. It is decided in time linear in the names' length.
class archive_entry_matcher {
public:
    explicit archive_entry_matcher(std::wstring_view expected_name)
        : expected_name_{expected_name} {}

    // The owner of a matching entry; nothing when the entry does not belong.
    std::optional<std::wstring> owner_of(std::wstring_view entry_name) const;

private:
    std::wstring expected_name_;
};

} // namespace talvora::data
