#include "talvora/data/archive_commit_group.hpp"

#include "talvora/data/archive_writing.hpp"
#include "talvora/error/raise.hpp"

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

// Flushes the new archives to disk: a lone archive by itself, several by flushing each
// file system that holds one of them, once.
void flush_to_disk(
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<archive_writing>>> const&
        pending) {
    if (pending.size() == 1) {
        if (::fsync(pending.front().second->replacement.handle()->get()) != 0) {
            raise_last_error(error_writing);
        }
        return;
    }
    std::set<dev_t> flushed;
    for (auto const& [path, writing] : pending) {
        int const fd = writing->replacement.handle()->get();
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            raise_last_error(error_writing);
        }
        if (flushed.insert(status.st_dev).second && ::syncfs(fd) != 0) {
            raise_last_error(error_writing);
        }
    }
}

// Makes the renames durable: each folder once. A failure here loses no data (the new
// archives are in place, only perhaps not yet on disk), so it is not reported.
void sync_folders(
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<archive_writing>>> const&
        pending) {
    std::set<std::filesystem::path> folders;
    for (auto const& [path, writing] : pending) {
        folders.insert(path.has_parent_path() ? path.parent_path() : ".");
    }
    for (auto const& folder : folders) {
        detail::unique_fd const fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (fd) {
            ::fsync(fd.get());
        }
    }
}

} // namespace

archive_commit_group::archive_commit_group(limits bounds) : bounds_{bounds} {}

archive_commit_group::~archive_commit_group() {
    // Documents a batch completed keep their evidence even when the batch ended without
    // `commit` (an error or a cancel cut it short). A failure here cannot be reported; the
    // archives it concerns then simply stay as they were.
    try {
        commit();
    } catch (...) {
    }
}

void archive_commit_group::commit() {
    auto const pending = std::exchange(pending_, {});
    if (pending.empty()) {
        return;
    }
    flush_to_disk(pending);
    for (auto const& [path, writing] : pending) {
        writing->replacement.commit_flushed();
        writing->committed = true;
    }
    sync_folders(pending);
}

bool archive_commit_group::holds(std::filesystem::path const& archive) const {
    for (auto const& [path, writing] : pending_) {
        if (path == archive) {
            return true;
        }
    }
    return false;
}

void archive_commit_group::add(std::filesystem::path archive,
                               std::shared_ptr<archive_writing> writing) {
    auto const now = std::chrono::steady_clock::now();
    if (pending_.empty()) {
        oldest_ = now;
    }
    pending_.emplace_back(std::move(archive), std::move(writing));
    if (pending_.size() >= bounds_.max_archives || now - oldest_ >= bounds_.max_delay) {
        commit();
    }
}

} // namespace talvora::data
