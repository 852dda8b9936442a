#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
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
// of its archives is opened again, and at `commit`. A group that goes away commits what it
// still holds, so that what a batch completed is kept even when an error ended it; call
// `commit` to learn whether that worked.
class archive_commit_group {
public:
    struct limits {
        std::size_t max_archives = 64;
        std::chrono::milliseconds max_delay{1000};
    };

    explicit archive_commit_group(limits bounds);
    archive_commit_group() : archive_commit_group{limits{}} {}
    archive_commit_group(archive_commit_group const&) = delete;
    archive_commit_group& operator=(archive_commit_group const&) = delete;
    ~archive_commit_group();

    // Puts every archive held in place. Fails with "Error writing to file" when the file
    // system cannot flush them (none is then replaced) or with "Error creating archived
    // file" when one cannot be renamed (the archives before it are in place, the rest
    // stay as they were).
    void commit();

    bool holds(std::filesystem::path const& archive) const;
    std::size_t size() const noexcept { return pending_.size(); }

private:
    friend class archive;
    // Takes a finished archive over; commits when the group is full or has waited long
    // enough.
    void add(std::filesystem::path archive, std::shared_ptr<archive_writing> writing);

    limits bounds_;
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<archive_writing>>> pending_;
    std::chrono::steady_clock::time_point oldest_{};
};

} // namespace talvora::data
