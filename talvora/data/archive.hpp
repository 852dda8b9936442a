#pragma once

#include "talvora/data/archive_entry.hpp"
#include "talvora/data/archive_input.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace talvora::data {

struct archive_writing;
class archive_commit_group;

// The output of one entry of an archive being written. It stays usable until the next
// entry is created or the archive is committed or abandoned; later writes fail.
class archive_entry_output {
public:
    // Appends bytes to the entry; fails with "Error writing to file".
    void write(std::span<std::uint8_t const> bytes);

private:
    friend class archive;
    archive_entry_output(std::weak_ptr<archive_writing> writing, std::size_t entry_number)
        : writing_{std::move(writing)}, entry_number_{entry_number} {}

    std::weak_ptr<archive_writing> writing_;
    std::size_t entry_number_;
};

// One zip archive of evidence, for one operation on one document.
//
// Nothing is opened until the first entry is created. The new archive is then written to
// a temporary file in the archive's folder; in update mode every entry already in the
// archive is carried into it first as it is stored (name, time, compressed bytes and
// checksum; see max_checked_carry_bytes for how its data is checked), so new entries
// follow the old ones. `commit` puts the new archive in place once it is complete and on
// disk; an archive object that goes away uncommitted (after an error or a cancel, say)
// leaves the file exactly as it was. New entries are deflated (stored as they are where
// deflating would not make them smaller) and their names stored as UTF-8. An archive or entry
// of 4 GiB or more is refused with "Error writing to file" (code 223).
class archive {
public:
    archive(std::filesystem::path path, bool update);
    // The same, committed with the other archives of `group`: `commit` hands the finished
    // archive over to the group, which puts it in place with the others.
    archive(std::filesystem::path path, bool update, archive_commit_group& group);
    archive(archive const&) = delete;
    archive& operator=(archive const&) = delete;
    ~archive();

    std::filesystem::path const& path() const noexcept { return path_; }

    // Starts a new entry with the current time. Fails with "Error creating archived file"
    // when the entry cannot be started, and refuses in the same way to update an archive
    // that cannot be read to its end or whose data does not match its checksums (damaged,
    // or not a zip archive, or not a regular file), which stays as it is.
    archive_entry_output create_entry(std::wstring const& name);
    // Adds the entry `source` stands on as it is stored there (name, time, compressed bytes
    // and checksum; never inflated beyond the checks of max_checked_carry_bytes), unless the
    // new archive already carries an identical one (same name, time and bytes, from the
    // archive's earlier content or an earlier merge): then nothing is added and the answer
    // is false. Fails like create_entry, with "Error writing to file", or with "Error
    // creating archived file" when the source's entry is damaged.
    bool merge_entry(archive_input& source);

    // The archive as it is on disk now; fails with "Error opening archive" (code 2 when it
    // does not exist).
    std::shared_ptr<archive_input> open_input() const;

    // Finishes the archive and puts it in place (or hands it to its group). Does nothing
    // when no entry was created. Fails with "Error writing to file" or "Error creating
    // archived file"; the archive then stays as it was. In a group, a failure to put it
    // in place later is told by the group (archive_commit_group::take_settled).
    void commit();

private:
    void open_output();

    std::filesystem::path path_;
    bool update_;
    archive_commit_group* group_ = nullptr;
    std::shared_ptr<archive_writing> writing_;
};

} // namespace talvora::data
