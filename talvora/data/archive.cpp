#include "talvora/data/archive.hpp"

#include "talvora/data/archive_carry.hpp"
#include "talvora/data/archive_commit_group.hpp"
#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_writing.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/quiet_wx_log.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/utils/utf.hpp"

#include <ctime>
#include <unistd.h>
#include <utility>

namespace talvora::data {

namespace {

// Entry names are stored as UTF-8: a name that has none (it holds no Unicode text) or that
// is empty cannot be an entry's.
std::string utf8_entry_name(std::wstring const& name) {
    try {
        if (!name.empty()) {
            return utils::wide_to_utf8(name);
        }
    } catch (winapi_error const&) {
    }
    throw winapi_error{localisation::translate(error_creating_entry), error_code::invalid_name};
}

// Whether the current archive has anything to keep: there may be none, and an empty file
// holds no archive.
bool holds_entries(archive_lock const& lock) {
    return lock.fd() >= 0 && lock.status().st_size > 0;
}

// Carries every entry of the current archive over, in order, as it is stored. An archive
// that cannot be read to its end is refused: the update would lose what follows.
void carry_entries(archive_reading& from, archive_writing& to) {
    while (next_stored_entry(from, error_creating_entry)) {
        carry_entry(from, to);
    }
}

} // namespace

void archive_entry_output::write(std::span<std::uint8_t const> bytes) {
    auto const writing = writing_.lock();
    if (!writing || !writing->entry_open || writing->entries != entry_number_) {
        throw winapi_error{localisation::translate(error_writing), error_code::invalid_handle};
    }
    writing->write(bytes);
}

archive::archive(std::filesystem::path path, bool update)
    : path_{std::move(path)}, update_{update} {}

archive::archive(std::filesystem::path path, bool update, archive_commit_group& group)
    : path_{std::move(path)}, update_{update}, group_{&group} {}

archive::~archive() = default;

void archive::open_output() {
    if (group_ != nullptr && group_->holds(path_)) {
        group_->put_in_place(); // the update must start from the version waiting there
    }
    quiet_wx_log const quiet;
    // Waiting for this archive's lock while the group holds others could wait for ever (a
    // batch that takes them in another order waits for ours): they are put in place first.
    auto const before_waiting = [group = group_] {
        if (group != nullptr) {
            group->put_in_place();
        }
    };
    auto writing = std::make_shared<archive_writing>(path_, before_waiting);
    if (update_ && holds_entries(writing->lock)) {
        archive_reading existing{detail::unique_fd{::dup(writing->lock.fd())},
                                 writing->lock.status().st_size};
        if (!existing.file) {
            raise_last_error(error_creating_entry);
        }
        carry_entries(existing, *writing);
    }
    writing_ = std::move(writing);
}

archive_entry_output archive::create_entry(std::wstring const& name) {
    std::string entry_name = utf8_entry_name(name);
    if (!writing_) {
        open_output();
    }
    writing_->start_entry(std::move(entry_name), dos_time_of(std::time(nullptr)));
    return archive_entry_output{writing_, writing_->entries};
}

bool archive::merge_entry(archive_input& source) {
    if (!source.reading_->current) {
        throw winapi_error{localisation::translate(error_creating_entry),
                           error_code::invalid_handle};
    }
    if (!writing_) {
        open_output();
    }
    quiet_wx_log const quiet;
    if (carries_identical(*source.reading_, *writing_)) {
        return false;
    }
    carry_entry(*source.reading_, *writing_);
    return true;
}

std::shared_ptr<archive_input> archive::open_input() const {
    return std::make_shared<archive_input>(path_);
}

void archive::commit() {
    if (!writing_) {
        return;
    }
    writing_->finish();
    if (group_ != nullptr) {
        group_->add(path_, std::exchange(writing_, {}));
        return;
    }
    writing_->replacement.commit();
    writing_->committed = true;
    writing_.reset();
}

} // namespace talvora::data
