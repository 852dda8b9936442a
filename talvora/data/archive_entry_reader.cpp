/*
 * Drives one archive input forward, stopping at each entry the matcher accepts and keeping that
 * entry's owner; construction already moves to the first match, so a new reader may already be
 * exhausted.
 */
#include "talvora/data/archive_entry_reader.hpp"

namespace talvora::data {

archive_entry_reader::archive_entry_reader(archive const& source, std::wstring expected_name)
    : archive_entry_reader{source.open_input(), std::move(expected_name)} {}

archive_entry_reader::archive_entry_reader(std::shared_ptr<archive_input> input,
                                           std::wstring expected_name)
    : expected_name_{std::move(expected_name)}, matcher_{expected_name_}, input_{std::move(input)} {
    next();
}

void archive_entry_reader::next() {
    while (!exhausted_) {
        if (!input_->next_entry()) {
            exhausted_ = true;
            // Cleared so that owner() is empty once the reader is exhausted; later next() calls do
            // nothing because the loop no longer runs.
            owner_.clear();
            return;
        }
        if (auto owner = matcher_.owner_of(input_->entry().name)) {
            owner_ = std::move(*owner);
            return;
        }
    }
}

} // namespace talvora::data
