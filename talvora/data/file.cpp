#include "talvora/data/file.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

constexpr catalogue_message error_reading{{.sorvane = 77}, L"Error reading from file"};
constexpr catalogue_message error_locking{{.sorvane = 78}, L"Error locking file"};
constexpr catalogue_message error_opening{{.sorvane = 85, .dormisk = 158}, L"Error opening file"};
constexpr catalogue_message error_writing{{.sorvane = 98, .dormisk = 106},
                                          L"Error writing to file"};

// Opens `path` read-only; directories are refused at once rather than at the first read.
file_handle_holder open_readable(std::filesystem::path const& path,
                                 catalogue_message const& message) {
    detail::unique_fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd) {
        raise_last_error(message);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        raise_last_error(message);
    }
    if (S_ISDIR(status.st_mode)) {
        raise_errno(EISDIR, message);
    }
    return std::make_shared<detail::unique_fd const>(std::move(fd));
}

} // namespace

input_file open_input_file(std::filesystem::path const& path) {
    return input_file{open_readable(path, error_opening)};
}

void read(input_file const& file, octet_buffer& buffer) {
    for (;;) {
        ssize_t const got = ::read(file.fd(), buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EPIPE || errno == ECONNRESET) {
            buffer.clear();
            return;
        }
        raise_last_error(error_reading);
    }
}

std::size_t read_chunk_size(input_file const& file) noexcept {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > UINT32_MAX) {
        return max_read_chunk;
    }
    return std::min(static_cast<std::size_t>(status.st_size), max_read_chunk);
}

void write(file_handle_holder const& file, std::span<std::uint8_t const> bytes) {
    while (!bytes.empty()) {
        ssize_t const written = ::write(file->get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            raise_last_error(error_writing);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void read_in_chunks(input_file const& file, chunk_consumer const& consumer) {
    std::size_t const chunk_size = read_chunk_size(file);
    auto buffer = octet_buffer::of_size(chunk_size);
    for (;;) {
        buffer.resize(chunk_size);
        read(file, buffer);
        if (buffer.empty()) {
            return;
        }
        consumer(buffer.span());
    }
}

void read_file_in_chunks(std::filesystem::path const& path, chunk_consumer const& consumer) {
    read_in_chunks(open_input_file(path), consumer);
}

octet_buffer read_small_file(std::filesystem::path const& path, std::size_t max_size) {
    octet_buffer content;
    read_file_in_chunks(path, [&](std::span<std::uint8_t const> chunk) {
        if (content.size() + chunk.size() > max_size) {
            throw winapi_error{translate(error_reading), error_code::file_too_large};
        }
        content.append(chunk);
    });
    return content;
}

file_lock lock_file(std::filesystem::path const& path) {
    auto handle = open_readable(path, error_locking);
    struct flock whole_file {};
    whole_file.l_type = F_RDLCK;
    whole_file.l_whence = SEEK_SET;
    if (::fcntl(handle->get(), F_OFD_SETLK, &whole_file) != 0) {
        int const error = errno;
        if (error == EAGAIN || error == EACCES) {
            throw winapi_error{translate(error_locking), error_code::lock_violation};
        }
        raise_errno(error, error_locking);
    }
    struct stat status {};
    if (::fstat(handle->get(), &status) != 0) {
        raise_last_error(error_locking);
    }
    return file_lock{std::move(handle), path, status.st_dev, status.st_ino};
}

lock_state file_lock::state() const {
    struct stat open_file {};
    if (::fstat(handle_->get(), &open_file) == 0 && open_file.st_nlink == 0) {
        return lock_state::deleted;
    }
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_) {
        return lock_state::moved;
    }
    return lock_state::in_place;
}

} // namespace talvora::data
