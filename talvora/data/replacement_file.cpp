#include "talvora/data/replacement_file.hpp"

#include "talvora/error/raise.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

// Read without changing it: umask() itself can only be asked by setting it, which would race
// with other threads creating files.
mode_t current_umask() {
    std::ifstream status{"/proc/self/status"};
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

mode_t permissions_for(std::filesystem::path const& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        return existing.st_mode & 07777;
    }
    return 0666 & ~current_umask();
}

bool target_missing(std::filesystem::path const& target, target_presence presence) {
    if (presence == target_presence::absent) {
        return true;
    }
    struct stat existing {};
    return ::stat(target.c_str(), &existing) != 0 && errno == ENOENT;
}

// Creates the named temporary file; one already there was left by a writer that is gone.
detail::unique_fd create_named_temporary(std::filesystem::path const& temporary, mode_t mode) {
    auto const create = [&] {
        return detail::unique_fd{
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
    };
    detail::unique_fd fd = create();
    if (!fd && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        fd = create();
    }
    return fd;
}

std::filesystem::path folder_of(std::filesystem::path const& target) {
    return target.has_parent_path() ? target.parent_path() : ".";
}

// An unnamed file in the folder, linked in under its name at the commit (through its
// descriptor's name in /proc); none where the file system or /proc cannot do that.
detail::unique_fd create_unnamed(std::filesystem::path const& folder) {
    static bool const descriptors_named = ::access("/proc/self/fd", X_OK) == 0;
    if (!descriptors_named) {
        return {};
    }
    return detail::unique_fd{::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)};
}

void sync_folder(std::filesystem::path const& folder) {
    detail::unique_fd const fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fd) {
        ::fsync(fd.get());
    }
}

} // namespace

replacement_file::replacement_file(std::filesystem::path target,
                                   localisation::catalogue_message const& message,
                                   std::optional<std::filesystem::perms> permissions,
                                   std::filesystem::path temporary, target_presence presence)
    : target_{std::move(target)}, message_{message}, permissions_{permissions} {
    detail::unique_fd fd;
    if (temporary.empty()) {
        std::string name = target_.string() + ".XXXXXX";
        fd.reset(::mkostemp(name.data(), O_CLOEXEC));
        temporary = name;
    } else {
        // A new file gets 0666 less the umask, which the system applies as it creates the
        // temporary file: nothing to change at the commit then (reading the umask means
        // reading /proc, for every archive of a batch). A replacement starts private and
        // takes the old file's permissions at the commit.
        umask_applied_ = !permissions_ && target_missing(target_, presence);
        // A new file that the caller's lock keeps others from creating is written unnamed:
        // linking it in changes the folder once where creating and renaming a named file
        // change it twice, and a process that dies leaves nothing behind.
        if (umask_applied_ && presence == target_presence::absent) {
            fd = create_unnamed(folder_of(target_));
            unnamed_ = static_cast<bool>(fd);
            if (unnamed_) {
                ::unlink(temporary.c_str()); // a writer that is gone may have left it
            }
        }
        if (!fd) {
            fd = create_named_temporary(temporary, umask_applied_ ? 0666 : 0600);
        }
    }
    if (!fd) {
        raise_last_error(message_);
    }
    temporary_ = std::move(temporary);
    handle_ = std::make_shared<detail::unique_fd const>(std::move(fd));
}

replacement_file::~replacement_file() {
    if (!committed_ && !unnamed_) {
        ::unlink(temporary_.c_str());
    }
}

void replacement_file::write(std::span<std::uint8_t const> bytes) {
    data::write(handle_, bytes);
}

void replacement_file::commit() {
    prepare_commit();
    if (::fsync(handle_->get()) != 0) {
        raise_last_error(message_);
    }
    commit_flushed();
    sync_folder(folder_of(target_));
}

void replacement_file::prepare_commit() {
    if (umask_applied_) {
        return;
    }
    mode_t const mode =
        permissions_ ? static_cast<mode_t>(*permissions_) : permissions_for(target_);
    if (::fchmod(handle_->get(), mode) != 0) {
        raise_last_error(message_);
    }
}

void replacement_file::commit_flushed() {
    if (unnamed_) {
        // Linking fails when the name is taken, where a rename would replace the file.
        auto const descriptor = "/proc/self/fd/" + std::to_string(handle_->get());
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            raise_last_error(message_);
        }
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        raise_last_error(message_);
    }
    committed_ = true;
}

} // namespace talvora::data
