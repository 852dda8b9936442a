#pragma once

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_entry_matcher.hpp"
#include "talvora/data/archive_input.hpp"

#include <memory>
#include <string>

namespace talvora::data {

// Walks the entries of an archive that belong to one document and kind (see
// archive_entry_matcher), in archive order. It only reads the archive.
class archive_entry_reader {
public:
    // Opens the archive and moves to the first matching entry; fails with "Error opening
    // archive" (code 2 when the archive does not exist).
    archive_entry_reader(archive const& source, std::wstring expected_name);
    // The same, over an archive already open.
    archive_entry_reader(std::shared_ptr<archive_input> input, std::wstring expected_name);

    // True while the reader stands on an entry; false once it is exhausted.
    explicit operator bool() const noexcept { return !exhausted_; }
    bool exhausted() const noexcept { return exhausted_; }

    // The current entry, its owner and its bytes.
    archive_entry const& entry() const noexcept { return input_->entry(); }
    std::wstring const& owner() const noexcept { return owner_; }
    archive_input& input() const noexcept { return *input_; }

    // Moves to the next matching entry.
    void next();

private:
    std::wstring expected_name_;
    archive_entry_matcher matcher_;
    std::shared_ptr<archive_input> input_;
    std::wstring owner_;
    bool exhausted_ = false;
};

} // namespace talvora::data
