#pragma once

#include "talvora/data/file.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvora::data {

struct archive_writing;

// Puts the archives of a batch in place together. Flushing each archive to disk on its own
// costs the disk's full latency per document; the group instead flushes the file system
// once for all the archives it holds (syncfs), then renames each over its old version and
// syncs their folders once. Every archive is still replaced only once it is complete and
// on disk.
//
// An archive handed to the group stays locked, and not yet in place, until the group
// commits: when it holds `max_archives`, when the oldest has waited `max_delay`, when one
// of its archives is opened again, when an archive of the same thread would have to wait
// for its lock (see archive_lock), and at `commit`. So the work on a document is not done,
// and must not be reported done, until the group says so: `take_settled` tells which
// archives were put in place, or failed to be, since it was last asked. A group that goes
// away commits what it still holds, so that what a batch completed is kept even when an
// error ended it; call `commit` and `take_settled` to learn whether that worked.
class archive_commit_group {
public:
    struct limits {
        std::size_t max_archives = 64;
        std::chrono::milliseconds max_delay{1000};
    };

    // What became of an archive the group held: in place, or left as it was because of
    // `failure`.
    struct settled {
        std::filesystem::path archive;
        std::exception_ptr failure;
    };

    explicit archive_commit_group(limits bounds);
    archive_commit_group() : archive_commit_group{limits{}} {}
    archive_commit_group(archive_commit_group const&) = delete;
    archive_commit_group& operator=(archive_commit_group const&) = delete;
    ~archive_commit_group();

    // Puts every archive held in place and records the outcomes. Fails with "Error writing
    // to file" when the file system cannot flush them (none is then replaced) or with
    // "Error creating archived file" when one cannot be renamed (that one stays as it was).
    void commit();

    // The archives put in place, or not, since the last call, in the order they were added.
    std::vector<settled> take_settled();

    // Whether the group holds the archive, however its path is spelled.
    bool holds(std::filesystem::path const& archive) const;
    std::size_t size() const noexcept { return pending_.size(); }

private:
    friend class archive;

    struct held_archive {
        std::filesystem::path archive;
        std::string name; // the file name, without the folders
        std::optional<name_identity> identity;
        std::shared_ptr<archive_writing> writing;
    };

    // Takes a finished archive over; commits when the group is full or has waited long
    // enough.
    void add(std::filesystem::path archive, std::shared_ptr<archive_writing> writing);
    // Commits as `commit` does, but only records a failure (it concerns the documents
    // done before, not the one the caller works on) and gives back the first.
    std::exception_ptr put_in_place();

    limits bounds_;
    std::vector<held_archive> pending_;
    std::vector<settled> settled_;
    std::chrono::steady_clock::time_point oldest_{};
};

} // namespace talvora::data
