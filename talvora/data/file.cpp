/*
 * Opens, reads, writes and locks files through POSIX descriptors, and turns each failure into a
 * winapi_error carrying a localised message. open_regular_file_if_exists does all the opening: it
 * opens without blocking, checks the open descriptor's type, and refuses anything that is not a
 * regular file. The other openers build on it. Reading runs from read through read_in_chunks to
 * read_small and read_file_in_chunks, with the chunk size taken from the file's size at open.
 * lock_file takes a shared lock tied to the open file, and file_lock::state later tells whether
 * that file was deleted or its name moved.
 */
#include "talvora/data/file.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_reading{{.sorvane = 77},
                                                        L"Error reading from file"};
constexpr localisation::catalogue_message error_locking{{.sorvane = 78}, L"Error locking file"};
constexpr localisation::catalogue_message error_opening{{.sorvane = 85, .dormisk = 158},
                                                        L"Error opening file"};
constexpr localisation::catalogue_message error_writing{{.sorvane = 98, .dormisk = 106},
                                                        L"Error writing to file"};

// "%FILE%" in these texts is replaced with the path by text_naming_file.
constexpr localisation::catalogue_message is_a_folder{localisation::uncatalogued,
                                                      L"%FILE% is a folder, not a file"};
constexpr localisation::catalogue_message is_a_pipe{
    localisation::uncatalogued, L"%FILE% is a named pipe (FIFO), not a regular file"};
constexpr localisation::catalogue_message is_a_device{localisation::uncatalogued,
                                                      L"%FILE% is a device, not a regular file"};
constexpr localisation::catalogue_message is_a_socket{localisation::uncatalogued,
                                                      L"%FILE% is a socket, not a regular file"};
constexpr localisation::catalogue_message is_not_regular{localisation::uncatalogued,
                                                         L"%FILE% is not a regular file"};

// Only called for non-regular modes; any type not listed, such as S_IFREG, falls to the generic
// text.
localisation::catalogue_message const& kind_of_file(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return is_a_folder;
    case S_IFIFO:
        return is_a_pipe;
    case S_IFCHR:
    case S_IFBLK:
        return is_a_device;
    case S_IFSOCK:
        return is_a_socket;
    default:
        return is_not_regular;
    }
}

[[noreturn]] void refuse_not_regular(std::filesystem::path const& path, mode_t mode,
                                     localisation::catalogue_message const& message) {
    // A folder gets the code that EISDIR converts to, matching an open that fails with EISDIR;
    // every other kind gets not_supported.
    std::uint32_t const code =
        S_ISDIR(mode) ? error_code_from_errno(EISDIR) : error_code::not_supported;
    throw winapi_error{localisation::translate(message), text_naming_file(kind_of_file(mode), path),
                       code};
}

// The open failed: a folder opened for writing and a named pipe or device without its other
// end say so in errno alone.
[[noreturn]] void raise_open_failure(std::filesystem::path const& path,
                                     localisation::catalogue_message const& message) {
    // errno is saved first because the stat below may overwrite it.
    int const error = errno;
    struct stat status {};
    // When stat fails or the name is now a regular file, the saved errno is raised as it was.
    if ((error == EISDIR || error == ENXIO) && ::stat(path.c_str(), &status) == 0 &&
        !S_ISREG(status.st_mode)) {
        refuse_not_regular(path, status.st_mode, message);
    }
    raise_errno(error, message);
}

// Opens `path` read-only; only regular files are taken. `status` is the open file's.
file_handle_holder open_readable(std::filesystem::path const& path,
                                 localisation::catalogue_message const& message,
                                 struct stat& status) {
    // The descriptor is placed in a shared holder, so input_file and file_lock can keep it open
    // while any holder remains.
    return std::make_shared<detail::unique_fd const>(
        open_regular_file(path, O_RDONLY, message, status));
}

} // namespace

std::wstring text_naming_file(localisation::catalogue_message const& text,
                              std::filesystem::path const& file) {
    std::wstring result = localisation::translate(text);
    // Only the first "%FILE%" (6 characters) is replaced; the path is converted leniently, so a
    // name that is not UTF-8 still shows.
    if (auto const at = result.find(L"%FILE%"); at != std::wstring::npos) {
        result.replace(at, 6, text::utf8_to_wide_lenient(file.string()));
    }
    return result;
}

detail::unique_fd open_regular_file_if_exists(std::filesystem::path const& path, int flags,
                                              localisation::catalogue_message const& message,
                                              struct stat& status) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, O_CLOEXEC keeps the
    // descriptor out of child processes, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    detail::unique_fd fd{::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (!fd) {
        // A missing file is not an error here: the caller gets an empty descriptor and decides.
        if (errno == ENOENT) {
            return {};
        }
        raise_open_failure(path, message);
    }
    // The type is checked on the open descriptor, not on the name, so a file swapped in after the
    // open is still judged by what was opened.
    if (::fstat(fd.get(), &status) != 0) {
        raise_last_error(message);
    }
    if (!S_ISREG(status.st_mode)) {
        refuse_not_regular(path, status.st_mode, message);
    }
    // O_NONBLOCK only kept the open from waiting on a named pipe's other end; reading and
    // writing a regular file ignore it, so it stays set.
    return fd;
}

detail::unique_fd open_regular_file_if_exists(std::filesystem::path const& path, int flags,
                                              localisation::catalogue_message const& message) {
    struct stat status {};
    return open_regular_file_if_exists(path, flags, message, status);
}

detail::unique_fd open_regular_file(std::filesystem::path const& path, int flags,
                                    localisation::catalogue_message const& message,
                                    struct stat& status) {
    auto fd = open_regular_file_if_exists(path, flags, message, status);
    if (!fd) {
        // Here a missing file becomes an ENOENT error.
        raise_errno(ENOENT, message);
    }
    return fd;
}

detail::unique_fd open_regular_file(std::filesystem::path const& path, int flags,
                                    localisation::catalogue_message const& message) {
    struct stat status {};
    return open_regular_file(path, flags, message, status);
}

input_file open_input_file(std::filesystem::path const& path) {
    struct stat status {};
    auto handle = open_readable(path, error_opening, status);
    // The size at open is kept for read_chunk_size.
    return input_file{std::move(handle), status.st_size};
}

void read(input_file const& file, octet_buffer& buffer) {
    for (;;) {
        // The buffer's size is the request; it shrinks to what was read, so 0 bytes at the end of
        // the file leaves it empty.
        ssize_t const got = ::read(file.fd(), buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        // A broken pipe or reset connection is taken as the end of input rather than an error.
        if (errno == EPIPE || errno == ECONNRESET) {
            buffer.clear();
            return;
        }
        raise_last_error(error_reading);
    }
}

// The loop continues after short reads until the buffer is full or the file ends. For example, a
// 10-byte buffer at offset 95 of a 100-byte file returns 5.
std::size_t read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t const got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                    offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            raise_last_error(error_reading);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t read_chunk_size(input_file const& file) noexcept {
    std::int64_t size = 0;
    // If no size was recorded at open, fstat is asked; a pipe or a failed fstat leaves the size at
    // 0.
    if (auto const known = file.size_at_open()) {
        size = *known;
    } else if (struct stat status{}; ::fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode)) {
        size = status.st_size;
    }
    // For example, a 1000-byte file gets 1000-byte chunks. A size of 0, an unknown size, or one
    // above UINT32_MAX gets max_read_chunk.
    if (size <= 0 || static_cast<std::uint64_t>(size) > UINT32_MAX) {
        return max_read_chunk;
    }
    return std::min(static_cast<std::size_t>(size), max_read_chunk);
}

void write(file_handle_holder const& file, std::span<std::uint8_t const> bytes) {
    while (!bytes.empty()) {
        // A partial write only advances the span, and the loop writes the rest.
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
        // read shrinks the buffer to what it got, so it is restored to the full chunk size before
        // each call.
        buffer.resize(chunk_size);
        read(file, buffer);
        if (buffer.empty()) {
            return;
        }
        consumer(buffer.span());
    }
}

void read_file_in_chunks(std::filesystem::path const& path, chunk_consumer const& consumer) {
    read_in_chunks(open_input_file(path), [&consumer](std::span<std::uint8_t const> chunk) {
        consumer(chunk);
        // Cancellation is checked after each chunk has been consumed, so a cancel always lands
        // between two chunks.
        utils::throw_if_cancelled();
    });
}

octet_buffer read_small(input_file const& file, std::size_t max_size) {
    octet_buffer content;
    read_in_chunks(file, [&](std::span<std::uint8_t const> chunk) {
        // The check comes before the append, so content never exceeds max_size. For example, with
        // max_size 100, 90 bytes held and a 20-byte chunk, the read fails with file_too_large.
        if (content.size() + chunk.size() > max_size) {
            throw winapi_error{localisation::translate(error_reading), error_code::file_too_large};
        }
        content.append(chunk);
    });
    return content;
}

octet_buffer read_small_file(std::filesystem::path const& path, std::size_t max_size) {
    return read_small(open_input_file(path), max_size);
}

std::optional<name_identity> identity_of_name(std::filesystem::path const& path) {
    // This identifies the name, not the file: it records the folder's device and inode plus the
    // file name, using "." for a bare name. It gives nothing if the folder cannot be stat'ed.
    auto const folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return name_identity{status.st_dev, status.st_ino, path.filename().native()};
}

file_lock lock_file(std::filesystem::path const& path) {
    struct stat status {};
    auto handle = open_readable(path, error_locking, status);
    struct flock whole_file {};
    // The zeroed l_start and l_len cover the whole file to its end. A read lock needs the file
    // open for reading, which open_readable provides.
    whole_file.l_type = F_RDLCK;
    whole_file.l_whence = SEEK_SET;
    // F_OFD_SETLK ties the lock to this open file description and does not wait; EAGAIN or EACCES
    // means a conflicting lock is held, reported as lock_violation.
    if (::fcntl(handle->get(), F_OFD_SETLK, &whole_file) != 0) {
        int const error = errno;
        if (error == EAGAIN || error == EACCES) {
            throw winapi_error{localisation::translate(error_locking), error_code::lock_violation};
        }
        raise_errno(error, error_locking);
    }
    // The device and inode are recorded so that state() can later tell whether the name still
    // leads to this file.
    return file_lock{std::move(handle), path, status.st_dev, status.st_ino};
}

lock_state file_lock::state() const {
    struct stat open_file {};
    // A link count of 0 means the locked file was deleted while open. If fstat fails, only the
    // name is checked.
    if (::fstat(handle_->get(), &open_file) == 0 && open_file.st_nlink == 0) {
        return lock_state::deleted;
    }
    struct stat named {};
    // If the name is gone or now leads to another file, the file counts as moved.
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_) {
        return lock_state::moved;
    }
    return lock_state::in_place;
}

} // namespace talvora::data
