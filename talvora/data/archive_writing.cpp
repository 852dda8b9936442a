#include "talvora/data/archive_writing.hpp"

#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_temporaries.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"

#include <optional>
#include <utility>

namespace talvora::data {
namespace {

// The new version keeps the permissions of the archive it replaces, as the lock found it
// (nobody replaces it while the lock is held); a new archive gets those of a new file.
std::optional<std::filesystem::perms> permissions_to_keep(archive_lock const& lock) {
    if (lock.fd() < 0) {
        return std::nullopt;
    }
    return static_cast<std::filesystem::perms>(lock.status().st_mode & 07777);
}

} // namespace

archive_writing::archive_writing(std::filesystem::path const& path,
                                 std::function<void()> const& before_waiting)
    : lock{path, error_creating_entry, before_waiting},
      replacement{path, error_creating_entry, permissions_to_keep(lock),
                  archive_temporary_path(path),
                  lock.fd() < 0 ? target_presence::absent : target_presence::unknown},
      zip{replacement.handle()->get()} {}

archive_writing::~archive_writing() {
    if (!committed) {
        zip.output().discard();
    }
}

void archive_writing::make_room() const {
    if (entries >= max_archive_entries) {
        refuse_too_many_entries(error_creating_entry);
    }
}

void archive_writing::start_entry(std::string name, std::uint32_t dos_time) {
    make_room();
    // Starting an entry finishes the one before, whose last bytes may meet a full disk.
    zip.start_entry(std::move(name), dos_time);
    check_output();
    ++entries;
    entry_open = true;
}

void archive_writing::close_entry() {
    entry_open = false;
    zip.close_entry();
    check_output();
}

void archive_writing::write(std::span<std::uint8_t const> bytes) {
    zip.write(bytes);
    check_output();
}

void archive_writing::finish() {
    zip.finish();
    check_output();
    replacement.prepare_commit();
}

void archive_writing::check_output() const {
    if (zip.output().failure() != 0) {
        raise_write_failure(error_writing);
    }
}

void archive_writing::raise_write_failure(localisation::catalogue_message const& message) const {
    if (int const failure = zip.output().failure(); failure != 0) {
        raise_errno(failure, message);
    }
    throw winapi_error{localisation::translate(message), error_code::write_fault};
}

} // namespace talvora::data
