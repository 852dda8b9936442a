#include "talvora/data/archive_commit_group.hpp"

#include "talvora/data/archive_writing.hpp"
#include "talvora/data/file.hpp"
#include "talvora/error/raise.hpp"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

// Flushes the new archives to disk: a lone archive by itself, several by flushing each
// file system that holds one of them, once.
template <typename Held>
void flush_to_disk(std::vector<Held> const& pending) {
    if (pending.size() == 1) {
        if (::fsync(pending.front().writing->replacement.handle()->get()) != 0) {
            raise_last_error(error_writing);
        }
        return;
    }
    std::set<dev_t> flushed;
    for (auto const& held : pending) {
        int const fd = held.writing->replacement.handle()->get();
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
template <typename Held>
void sync_folders(std::vector<Held> const& pending) {
    std::set<std::filesystem::path> folders;
    for (auto const& held : pending) {
        folders.insert(held.archive.has_parent_path() ? held.archive.parent_path() : ".");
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
        put_in_place();
    } catch (...) {
    }
}

void archive_commit_group::commit() {
    if (auto const failure = put_in_place()) {
        std::rethrow_exception(failure);
    }
}

std::exception_ptr archive_commit_group::put_in_place() {
    auto const pending = std::exchange(pending_, {});
    if (pending.empty()) {
        return {};
    }
    try {
        flush_to_disk(pending);
    } catch (...) {
        auto const failure = std::current_exception();
        for (auto const& held : pending) {
            settled_.push_back({held.archive, failure});
        }
        return failure;
    }
    std::exception_ptr first_failure;
    for (auto const& held : pending) {
        std::exception_ptr failure;
        try {
            held.writing->replacement.commit_flushed();
            held.writing->committed = true;
        } catch (...) {
            failure = std::current_exception();
            if (!first_failure) {
                first_failure = failure;
            }
        }
        settled_.push_back({held.archive, failure});
    }
    sync_folders(pending);
    return first_failure;
}

std::vector<archive_commit_group::settled> archive_commit_group::take_settled() {
    return std::exchange(settled_, {});
}

bool archive_commit_group::holds(std::filesystem::path const& archive) const {
    // Both ways of telling archives apart need the same file name: without one, the folder
    // need not be looked at (a batch asks once per document).
    auto const name = archive.filename();
    if (std::ranges::none_of(pending_,
                             [&name](auto const& held) { return held.name == name.native(); })) {
        return false;
    }
    auto const identity = identity_of_name(archive);
    for (auto const& held : pending_) {
        if (identity && held.identity ? *held.identity == *identity : held.archive == archive) {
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
    auto identity = writing->lock.identity(); // where the name lived as the lock was taken
    auto name = archive.filename().native();
    pending_.push_back(
        {std::move(archive), std::move(name), std::move(identity), std::move(writing)});
    if (pending_.size() >= bounds_.max_archives || now - oldest_ >= bounds_.max_delay) {
        put_in_place();
    }
}

} // namespace talvora::data
